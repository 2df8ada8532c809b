// Opens an image file as a new Photoshop document.
// The application fills in the file's path, escaped for a double-quoted string.
// Runs wrapped in a function; ending without a return value means success.

var path = "%1";
app.open(new File(path));
