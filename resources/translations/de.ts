<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Waiting for Photoshop</source>
        <translation>Warte auf Photoshop</translation>
    </message>
    <message>
        <source>Shows the settings dialog.</source>
        <translation>Öffnet die Einstellungen.</translation>
    </message>
    <message>
        <source>Activates crop mode which allows you to crop the image.
Hotkey: C</source>
        <translation>Schaltet den Zuschneidemodus ein, in dem du das Bild zuschneiden kannst.
Tastenkürzel: C</translation>
    </message>
    <message>
        <source>Allows to align (rotate) the image with a vertical or horizontal element in the image.
Click on a starting and an end point.
Hotkey: R
Abort with Escape or a non-primary mouse button (for example right click or middle click for a default configured mouse).</source>
        <translation>Richtet das Bild an einer senkrechten oder waagerechten Linie im Bild aus (dreht es).
Klicke auf einen Anfangs- und einen Endpunkt.
Tastenkürzel: R
Abbrechen mit Esc oder einer anderen als der primären Maustaste (bei üblich belegter Maus z. B. Rechts- oder Mittelklick).</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Tries to automatically correct an image rotation.</source>
        <translation>Versucht, die Drehung des Bildes automatisch zu korrigieren.</translation>
    </message>
    <message>
        <source>Highlights all completely black (0,0,0) and white (255,255,255) pixels with a red hatching
and when at least one color channel is 0 or 255 with a red-green-blue hatching.
Hotkey: E</source>
        <translation>Markiert alle vollständig schwarzen (0,0,0) und weißen (255,255,255) Pixel mit roter Schraffur
und Pixel, bei denen mindestens ein Farbkanal 0 oder 255 ist, mit rot-grün-blauer Schraffur.
Tastenkürzel: E</translation>
    </message>
    <message>
        <source>Toggles between original image and resulting image.
Hotkey: Q</source>
        <translation>Wechselt zwischen Originalbild und Ergebnis.
Tastenkürzel: Q</translation>
    </message>
    <message>
        <source>Shows the about dialog.</source>
        <translation>Zeigt Informationen über das Programm.</translation>
    </message>
    <message>
        <source>Load file...</source>
        <translation>Datei laden...</translation>
    </message>
    <message>
        <source>Get from Photoshop...</source>
        <translation>Aus Photoshop laden...</translation>
    </message>
    <message>
        <source>Save Image...</source>
        <translation>Bild speichern...</translation>
    </message>
    <message>
        <source>Send Image to Photoshop...</source>
        <translation>Bild an Photoshop senden...</translation>
    </message>
    <message>
        <source>Save LUT...</source>
        <translation>LUT speichern...</translation>
    </message>
    <message>
        <source>Send LUT to Photoshop...</source>
        <translation>LUT an Photoshop senden...</translation>
    </message>
    <message>
        <source>Hi-Color: %1%</source>
        <translation>Lichterfarbe: %1%</translation>
    </message>
    <message>
        <source>Lo-Color: %1%</source>
        <translation>Tiefenfarbe: %1%</translation>
    </message>
    <message>
        <source>Vibrance: %1</source>
        <translation>Dynamik: %1</translation>
    </message>
    <message>
        <source>Black Point: %1</source>
        <translation>Schwarzpunkt: %1</translation>
    </message>
    <message>
        <source>White Point: %1</source>
        <translation>Weißpunkt: %1</translation>
    </message>
    <message>
        <source>Gamma: %1</source>
        <translation>Gamma: %1</translation>
    </message>
    <message>
        <source>x2</source>
        <translation>x2</translation>
    </message>
    <message>
        <source>by Orvanta</source>
        <translation>von Orvanta</translation>
    </message>
    <message>
        <source>Save Image</source>
        <translation>Bild speichern</translation>
    </message>
    <message>
        <source>No image is loaded. Load an image first.</source>
        <translation>Es ist kein Bild geladen. Lade zuerst ein Bild.</translation>
    </message>
    <message>
        <source>Could not save the image</source>
        <translation>Das Bild konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Changelog</source>
        <translation>Änderungsprotokoll</translation>
    </message>
    <message>
        <source>&lt;div style=&quot;margin:2em;&quot;&gt;&lt;h1&gt;Sarnel Zoze Dazaruvor Changelog&lt;/h1&gt;&lt;h3&gt;1.0.0&lt;/h3&gt;&lt;ul&gt;  &lt;li&gt;First version&lt;/li&gt;&lt;/ul&gt;&lt;/div&gt;</source>
        <translation>&lt;div style=&quot;margin:2em;&quot;&gt;&lt;h1&gt;Sarnel Zoze Dazaruvor Änderungsprotokoll&lt;/h1&gt;&lt;h3&gt;1.0.0&lt;/h3&gt;&lt;ul&gt;  &lt;li&gt;Erste Version&lt;/li&gt;&lt;/ul&gt;&lt;/div&gt;</translation>
    </message>
    <message>
        <source>Could not load the image</source>
        <translation>Das Bild konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be read as an image.</source>
        <translation>„%1“ konnte nicht als Bild gelesen werden.</translation>
    </message>
    <message>
        <source>Open Photos</source>
        <translation>Fotos öffnen</translation>
    </message>
    <message>
        <source>Image Files (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)</source>
        <translation>Bilddateien (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)</translation>
    </message>
    <message>
        <source>Could not export as a LUT</source>
        <translation>Export als LUT fehlgeschlagen</translation>
    </message>
    <message>
        <source>Export as</source>
        <translation>Exportieren als</translation>
    </message>
    <message>
        <source>Sending LUT to Adobe Photoshop failed</source>
        <translation>Senden der LUT an Adobe Photoshop fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sending LUT to Photoshop</source>
        <translation>LUT wird an Photoshop gesendet</translation>
    </message>
    <message>
        <source>Sending image to Adobe Photoshop failed</source>
        <translation>Senden des Bildes an Adobe Photoshop fehlgeschlagen</translation>
    </message>
    <message>
        <source>Sending image to Photoshop</source>
        <translation>Bild wird an Photoshop gesendet</translation>
    </message>
    <message>
        <source>Loading image from Photoshop</source>
        <translation>Bild wird aus Photoshop geladen</translation>
    </message>
    <message>
        <source>Failed to send the LUT to Adobe Photoshop.
Please make sure Photoshop is running and a document is open.%1</source>
        <translation>Die LUT konnte nicht an Adobe Photoshop gesendet werden.
Bitte stelle sicher, dass Photoshop läuft und ein Dokument geöffnet ist.%1</translation>
    </message>
    <message>
        <source>Failed to send the image to Adobe Photoshop.
Please make sure Photoshop is running.</source>
        <translation>Das Bild konnte nicht an Adobe Photoshop gesendet werden.
Bitte stelle sicher, dass Photoshop läuft.</translation>
    </message>
    <message>
        <source>Loading from Adobe Photoshop failed</source>
        <translation>Laden aus Adobe Photoshop fehlgeschlagen</translation>
    </message>
    <message>
        <source>Failed to load an image/layer from Adobe Photoshop.
Please make sure Adobe Photoshop is running and a document is open.%1</source>
        <translation>Es konnte kein Bild und keine Ebene aus Adobe Photoshop geladen werden.
Bitte stelle sicher, dass Adobe Photoshop läuft und ein Dokument geöffnet ist.%1</translation>
    </message>
    <message>
        <source>Could not save &quot;%1&quot;.</source>
        <translation>„%1“ konnte nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Could not export &quot;%1&quot; as a LUT of type %2.</source>
        <translation>„%1“ konnte nicht als LUT vom Typ %2 exportiert werden.</translation>
    </message>
</context>
<context>
    <name>dialog_saving</name>
    <message>
        <source>Saving...</source>
        <translation>Speichern...</translation>
    </message>
    <message>
        <source>Saving... please wait...</source>
        <translation>Speichern... bitte warten...</translation>
    </message>
</context>
<context>
    <name>dialog_settings</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
</context>
<context>
    <name>save_dialogs</name>
    <message>
        <source>The folder does not exist.</source>
        <translation>Der Ordner existiert nicht.</translation>
    </message>
    <message>
        <source>You may not have permission to write to that directory.</source>
        <translation>Möglicherweise fehlt dir die Berechtigung, in diesen Ordner zu schreiben.</translation>
    </message>
    <message>
        <source>The disk is full.</source>
        <translation>Der Datenträger ist voll.</translation>
    </message>
    <message>
        <source>The name belongs to a folder, a link or something else that is not a file.</source>
        <translation>Der Name gehört zu einem Ordner, einer Verknüpfung oder etwas anderem, das keine Datei ist.</translation>
    </message>
    <message>
        <source>The file could not be written.</source>
        <translation>Die Datei konnte nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>The file is write-protected.</source>
        <translation>Die Datei ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>The metadata could not be written in time.</source>
        <translation>Die Metadaten konnten nicht rechtzeitig geschrieben werden.</translation>
    </message>
</context>
</TS>
