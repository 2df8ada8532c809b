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
        <translation>Langue de l&apos;application modifiée</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>La langue de l&apos;application a été modifiée.
L&apos;application doit être redémarrée pour utiliser la nouvelle langue.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Continuer</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Quitter maintenant</translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Mémoire insuffisante lors de la création d&apos;une image.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>La mémoire disponible semble insuffisante.
Vous pouvez travailler avec des images plus petites ou utiliser une version 64 bits de ce programme pour éviter ce problème. %1 %2</translation>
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
        <translation>À propos des bibliothèques tierces</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utilise les bibliothèques open source et/ou tierces suivantes :</translation>
    </message>
    <message>
        <source>This software dynamically links to the Qt libraries under the GNU Lesser General Public License (LGPL) version 3.
Their source code is available at https://www.qt.io/.</source>
        <translation>Ce logiciel est lié dynamiquement aux bibliothèques Qt sous la licence GNU Lesser General Public License (LGPL) version 3.
Leur code source est disponible sur https://www.qt.io/.</translation>
    </message>
    <message>
        <source>This application uses ExifTool by Phil Harvey (https://exiftool.org/) to read and write metadata.</source>
        <translation>Cette application utilise ExifTool de Phil Harvey (https://exiftool.org/) pour lire et écrire les métadonnées.</translation>
    </message>
    <message>
        <source>This software uses the FreeImage open source image library under the FreeImage Public License (FIPL), version 1.0. See https://freeimage.sourceforge.io/.</source>
        <translation>Ce logiciel utilise la bibliothèque d&apos;images open source FreeImage sous la licence FreeImage Public License (FIPL), version 1.0. Voir https://freeimage.sourceforge.io/.</translation>
    </message>
    <message>
        <source>This software uses the Little CMS open source colour management library. See https://www.littlecms.com/.</source>
        <translation>Ce logiciel utilise la bibliothèque de gestion des couleurs open source Little CMS. Voir https://www.littlecms.com/.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_about</name>
    <message>
        <source>About</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Site web :</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Cliquez ici pour les informations sur les bibliothèques tierces</translation>
    </message>
    <message>
        <source>Copyright %1 Orvanta. All rights reserved.</source>
        <translation>Copyright %1 Orvanta. Tous droits réservés.</translation>
    </message>
</context>
<context>
    <name>zo::photoshop_version_selector</name>
    <message>
        <source>System Default</source>
        <translation>Valeur par défaut du système</translation>
    </message>
    <message>
        <source>Photoshop Version</source>
        <translation>Version de Photoshop</translation>
    </message>
</context>
<context>
    <name>zo::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Bascule l&apos;affichage entre l&apos;image originale et l&apos;image modifiée.
Le bouton gauche de la souris bascule tant qu&apos;il est maintenu, le bouton droit bascule l&apos;affichage.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Tente de lire une image depuis le presse-papiers.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Charge l&apos;image précédente du dossier de l&apos;image chargée.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Ouvre une fenêtre de chargement de fichier.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Charge l&apos;image suivante du dossier de l&apos;image chargée.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Ouvre une fenêtre d&apos;enregistrement pour enregistrer l&apos;image.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Tous les fichiers image pris en charge</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Veuillez sélectionner un fichier à ouvrir</translation>
    </message>
</context>
</TS>
