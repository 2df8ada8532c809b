// Adds a colour lookup adjustment layer carrying a 3D lookup table to the active document.
// The application fills in the ICC device link of the table and the table as .3dl text, both
// as escaped bytes (\xNN) that putData takes one byte per character.
// Runs wrapped in a function; ending without a return value means success.

var make = new ActionDescriptor();
var layer_class = new ActionReference();
layer_class.putClass(charIDToTypeID("AdjL"));
make.putReference(charIDToTypeID("null"), layer_class);
var adjustment = new ActionDescriptor();
adjustment.putClass(charIDToTypeID("Type"), stringIDToTypeID("colorLookup"));
make.putObject(charIDToTypeID("Usng"), charIDToTypeID("AdjL"), adjustment);
executeAction(charIDToTypeID("Mk  "), make, DialogModes.NO);

var settings = new ActionDescriptor();
var target = new ActionReference();
target.putEnumerated(charIDToTypeID("AdjL"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
settings.putReference(charIDToTypeID("null"), target);
var lookup = new ActionDescriptor();
lookup.putEnumerated(stringIDToTypeID("lookupType"), stringIDToTypeID("colorLookupType"), stringIDToTypeID("3DLUT"));
lookup.putData(stringIDToTypeID("profile"), "%1");
lookup.putEnumerated(stringIDToTypeID("LUTFormat"), stringIDToTypeID("LUTFormatType"), stringIDToTypeID("LUTFormat3DL"));
lookup.putData(stringIDToTypeID("LUT3DFileData"), "%2");
settings.putObject(charIDToTypeID("T   "), stringIDToTypeID("colorLookup"), lookup);
executeAction(charIDToTypeID("setd"), settings, DialogModes.NO);
