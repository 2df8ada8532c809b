<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>QObject</name>
    <message>
        <source>Fatal error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zo::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Journal d&apos;application</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Enregistrer sur le disque</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Effacer le journal</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Effacer les journaux d&apos;application</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Voulez-vous vraiment effacer les journaux d&apos;application ?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Journaux d&apos;application enregistrés</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Les journaux d&apos;application ont été enregistrés dans
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Impossible d&apos;enregistrer les journaux d&apos;application</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossible d&apos;enregistrer les journaux d&apos;application dans
%1

Vous n&apos;avez peut-être pas l&apos;autorisation d&apos;écrire ou le disque est peut-être plein.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossible d&apos;écrire les journaux d&apos;application complets dans
%1

N&apos;a pu écrire que %2/%3 octets. Le disque est peut-être plein.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This software dynamically links to the Qt libraries under the GNU Lesser General Public License (LGPL) version 3.
Their source code is available at https://www.qt.io/.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This application uses ExifTool by Phil Harvey (https://exiftool.org/) to read and write metadata.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This software uses the FreeImage open source image library under the FreeImage Public License (FIPL), version 1.0. See https://freeimage.sourceforge.io/.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This software uses the Little CMS open source colour management library. See https://www.littlecms.com/.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zo::dialog_about</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright %1 Orvanta. All rights reserved.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zo::photoshop_version_selector</name>
    <message>
        <source>System Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photoshop Version</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>zo::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
