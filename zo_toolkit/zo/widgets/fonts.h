#pragma once

namespace zo {

// Adds the embedded FreeSans fonts (":/images/FreeSans.ttf", ":/images/FreeSansBold.ttf") to the
// application's font database. Their files name one family, "FreeSans" (regular and bold); the
// dialogs ask for a family "FreeSansBold", which fontconfig would answer with another typeface,
// so that name is made a substitute of "FreeSans" (the bold face comes from the font's weight).
// Returns false when a font could not be added. Call after the QGuiApplication exists.
bool register_resource_fonts();

} // namespace zo
