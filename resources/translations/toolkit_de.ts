<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>Fatal error</source>
        <translation>Nicht behebbarer Fehler</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>Es ist ein nicht behebbarer Fehler in %1 aufgetreten. Die Anwendung wird jetzt Beendet.
%2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Anwendungssprache geändert</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>Die Sprache der Benutzeroberfläche wurde geändert.
Die Anwendung muss neu gestartet werden um die neue Sprache zu verwenden.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Weiterarbeiten</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Anwendung jetzt Beenden</translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Nicht genug Arbeitsspeicher beim Erstellen eines Bildes.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Es scheint nicht genug nutzbarer Arbeitsspeicher vorhanden zu sein.
Du kannst mit kleineren Bildern arbeiten oder eine 64-Bit-Version dieses Programms verwenden, um das Problem zu vermeiden. %1 %2</translation>
    </message>
</context>
<context>
    <name>zo::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Anwendungsprotokoll</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation>Netzwerkbericht</translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Anwendugsprotokolle leeren</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Möchtest du die Anwendungsprotokolle wirklich leeren?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Anwendugsprotokolle gespeichert</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Die Anwendungsprotokolle wurden gespeichert unter:
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Anwendungsprotokolle konnten nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Die Anwendungsprotokolle konnten nicht nach
%1
geschrieben werden.

Möglicherweise fehlt die Berechtigung dort zu schreiben oder die Festplatte ist voll.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Die Anwendungsprotokolle konnten nicht nach
%1
geschrieben werden.

Es konnten nur %2 von %3 Zeichen geschrieben weden. Möglicherweise ist die Festplatte voll.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Über Bibliotheken von Drittanbietern</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 verwendet die folgenden Open-Source- und/oder Drittanbieter-Bibliotheken:</translation>
    </message>
    <message>
        <source>This software dynamically links to the Qt libraries under the GNU Lesser General Public License (LGPL) version 3.
Their source code is available at https://www.qt.io/.</source>
        <translation>Diese Software bindet die Qt-Bibliotheken dynamisch unter der GNU Lesser General Public License (LGPL) Version 3 ein.
Ihr Quellcode ist unter https://www.qt.io/ erhältlich.</translation>
    </message>
    <message>
        <source>This application uses ExifTool by Phil Harvey (https://exiftool.org/) to read and write metadata.</source>
        <translation>Diese Anwendung verwendet ExifTool von Phil Harvey (https://exiftool.org/), um Metadaten zu lesen und zu schreiben.</translation>
    </message>
    <message>
        <source>This software uses the FreeImage open source image library under the FreeImage Public License (FIPL), version 1.0. See https://freeimage.sourceforge.io/.</source>
        <translation>Diese Software verwendet die Open-Source-Bildbibliothek FreeImage unter der FreeImage Public License (FIPL), Version 1.0. Siehe https://freeimage.sourceforge.io/.</translation>
    </message>
    <message>
        <source>This software uses the Little CMS open source colour management library. See https://www.littlecms.com/.</source>
        <translation>Diese Software verwendet die Open-Source-Farbmanagement-Bibliothek Little CMS. Siehe https://www.littlecms.com/.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Webseite:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Hier klicken für Informationen zu Drittanbieter-Bibliotheken</translation>
    </message>
    <message>
        <source>Copyright %1 Orvanta. All rights reserved.</source>
        <translation>Copyright %1 Orvanta. Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>zo::photoshop_version_selector</name>
    <message>
        <source>System Default</source>
        <translation>Systemstandard</translation>
    </message>
    <message>
        <source>Photoshop Version</source>
        <translation>Photoshop-Version</translation>
    </message>
</context>
<context>
    <name>zo::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Wechselt die Anzeige zwischen Original und bearbeitetem Bild.
Die linke Maustaste wechselt nur, solange sie gedrückt ist, die rechte schaltet die Ansicht um.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Versucht, ein Bild aus der Zwischenablage zu lesen.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Lädt das vorige Bild aus dem Ordner des geladenen Bildes.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Öffnet einen Dialog zum Laden einer Datei.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Lädt das nächste Bild aus dem Ordner des geladenen Bildes.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Öffnet einen Dialog zum Speichern des Bildes.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Alle unterstützten Bilddateien</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Bitte wähle eine Datei zum Öffnen</translation>
    </message>
</context>
</TS>
