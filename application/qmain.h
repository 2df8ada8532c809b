#pragma once

// The process entry behind main(): sets the process identity and logging, chooses the settings
// store and the language, shows the main window and runs the event loop; returns its exit code.
int qMain(int argc, char** argv);
