// Saves the active document's selected layers, or the whole document, as a PNG file.
// The application fills in the PNG's path, escaped for a double-quoted string, and whether
// to reduce the longer side to 2000 pixels (true) or keep the full resolution (false).
// Runs wrapped in a function; ending without a return value means success.

var path = "%1";
var use_reduced_resolution = %2;
var target_size = 2000;

var doc = null;
try {
    doc = app.activeDocument;
} catch (e) {
    doc = null;
}
if (!doc)
    return "No document";

// The selected layers, when the document has more than one.
var selected_count = 0;
if (doc.layers.length > 1) {
    var document_ref = new ActionReference();
    document_ref.putEnumerated(charIDToTypeID("Dcmn"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
    var document_desc = executeActionGet(document_ref);
    var target_layers = stringIDToTypeID("targetLayers");
    if (document_desc.hasKey(target_layers))
        selected_count = document_desc.getList(target_layers).count;
}

// A temporary document to export: a new one made of the selected layers, else a duplicate.
var temp = null;
if (selected_count > 0) {
    var make = new ActionDescriptor();
    var new_document = new ActionReference();
    new_document.putClass(charIDToTypeID("Dcmn"));
    make.putReference(charIDToTypeID("null"), new_document);
    var using_layers = new ActionReference();
    using_layers.putEnumerated(charIDToTypeID("Lyr "), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
    make.putReference(charIDToTypeID("Usng"), using_layers);
    make.putInteger(charIDToTypeID("Vrsn"), 5);
    executeAction(charIDToTypeID("Mk  "), make, DialogModes.NO);
    temp = app.activeDocument;
} else {
    temp = doc.duplicate("zo_temp", false);
    app.activeDocument = temp;
}

// The longer side down to the target size (a square by its height), proportions kept.
var width = temp.width.as("px");
var height = temp.height.as("px");
if (use_reduced_resolution && (width > target_size || height > target_size)) {
    app.activeDocument = temp;
    var resize = new ActionDescriptor();
    var side = width / height > 1 ? charIDToTypeID("Wdth") : charIDToTypeID("Hght");
    resize.putUnitDouble(side, charIDToTypeID("#Pxl"), target_size);
    resize.putBoolean(stringIDToTypeID("scaleStyles"), true);
    resize.putBoolean(charIDToTypeID("CnsP"), true);
    resize.putEnumerated(charIDToTypeID("Intr"), charIDToTypeID("Intp"), charIDToTypeID("Blnr"));
    executeAction(charIDToTypeID("ImgS"), resize, DialogModes.NO);
}

// A 24-bit PNG with the colour profile.
var options = new ExportOptionsSaveForWeb();
options.format = SaveDocumentType.PNG;
options.PNG8 = false;
options.includeProfile = true;
temp.exportDocument(new File(path), ExportType.SAVEFORWEB, options);

temp.close(SaveOptions.DONOTSAVECHANGES);
app.activeDocument = doc;
