<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>MainWindow</name>
    <message>
        <source>Waiting for Photoshop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the settings dialog.</source>
        <translation>Affiche la fenêtre des paramètres.</translation>
    </message>
    <message>
        <source>Activates crop mode which allows you to crop the image.
Hotkey: C</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Allows to align (rotate) the image with a vertical or horizontal element in the image.
Click on a starting and an end point.
Hotkey: R
Abort with Escape or a non-primary mouse button (for example right click or middle click for a default configured mouse).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tries to automatically correct an image rotation.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Highlights all completely black (0,0,0) and white (255,255,255) pixels with a red hatching
and when at least one color channel is 0 or 255 with a red-green-blue hatching.
Hotkey: E</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Toggles between original image and resulting image.
Hotkey: Q</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the about dialog.</source>
        <translation>Affiche la fenêtre « À propos ».</translation>
    </message>
    <message>
        <source>Load file...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get from Photoshop...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Image...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send Image to Photoshop...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save LUT...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send LUT to Photoshop...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hi-Color: %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lo-Color: %1%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vibrance: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Black Point: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White Point: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gamma: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>x2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>by Orvanta</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No image is loaded. Load an image first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save the image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changelog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;div style=&quot;margin:2em;&quot;&gt;&lt;h1&gt;Sarnel Zoze Dazaruvor Changelog&lt;/h1&gt;&lt;h3&gt;1.0.0&lt;/h3&gt;&lt;ul&gt;  &lt;li&gt;First version&lt;/li&gt;&lt;/ul&gt;&lt;/div&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not load the image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be read as an image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Photos</source>
        <translation>Ouvrir des photos</translation>
    </message>
    <message>
        <source>Image Files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)</source>
        <translation>Fichiers image (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)</translation>
    </message>
    <message>
        <source>Could not export as a LUT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export as</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending LUT to Adobe Photoshop failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending LUT to Photoshop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending image to Adobe Photoshop failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending image to Photoshop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading image from Photoshop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to send the LUT to Adobe Photoshop.
Please make sure Photoshop is running and a document is open.%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to send the image to Adobe Photoshop.
Please make sure Photoshop is running.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loading from Adobe Photoshop failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to load an image/layer from Adobe Photoshop.
Please make sure Adobe Photoshop is running and a document is open.%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not export &quot;%1&quot; as a LUT of type %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dialog_saving</name>
    <message>
        <source>Saving...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saving... please wait...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>dialog_settings</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
    </message>
</context>
<context>
    <name>save_dialogs</name>
    <message>
        <source>The folder does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You may not have permission to write to that directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name belongs to a folder, a link or something else that is not a file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is write-protected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The metadata could not be written in time.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
