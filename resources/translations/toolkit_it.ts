<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>QObject</name>
    <message>
        <source>Fatal error</source>
        <translation>Errore irreversibile</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha riscontrato un errore irreversibile e deve essere chiuso:
%2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Lingua dell&apos;applicazione modificata</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>La lingua dell&apos;applicazione è stata modificata.
È necessario riavviare l&apos;applicazione per usare la nuova lingua.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Continua a lavorare</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Esci ora</translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Memoria insufficiente durante la creazione di un&apos;immagine.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Sembra che la memoria utilizzabile non sia sufficiente.
Puoi lavorare con immagini più piccole o usare una versione a 64 bit di questo programma per evitare il problema. %1 %2</translation>
    </message>
</context>
<context>
    <name>zo::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Registro della Applicazione</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Salva nel disco</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Pulisci il registro</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Ripulire i registri dell&apos;applicazione</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Sicuro di voler ripulire i registri dell&apos;applicazione?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Registri dell&apos;applicazione salvati</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>I registri dell&apos;applicazione sono stati salvati in
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Salvataggio dei registri fallito</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossibile salvare i registri dell&apos;applicazione in
%1
Potrestri non avere l&apos;autorizzazione necessaria o è possibile che il disco sia pieno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossibile scrivere i registri dell&apos;applicazione per intero in
%1
È possibile scrivere unicamente %2/%3 bytes. Il disco potrebbe essere pieno.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Informazioni sulle librerie di terze parti</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utilizza le seguenti librerie open source e/o di terze parti:</translation>
    </message>
    <message>
        <source>This software dynamically links to the Qt libraries under the GNU Lesser General Public License (LGPL) version 3.
Their source code is available at https://www.qt.io/.</source>
        <translation>Questo software è collegato dinamicamente alle librerie Qt secondo la GNU Lesser General Public License (LGPL) versione 3.
Il loro codice sorgente è disponibile su https://www.qt.io/.</translation>
    </message>
    <message>
        <source>This application uses ExifTool by Phil Harvey (https://exiftool.org/) to read and write metadata.</source>
        <translation>Questa applicazione utilizza ExifTool di Phil Harvey (https://exiftool.org/) per leggere e scrivere i metadati.</translation>
    </message>
    <message>
        <source>This software uses the FreeImage open source image library under the FreeImage Public License (FIPL), version 1.0. See https://freeimage.sourceforge.io/.</source>
        <translation>Questo software utilizza la libreria di immagini open source FreeImage secondo la FreeImage Public License (FIPL), versione 1.0. Vedi https://freeimage.sourceforge.io/.</translation>
    </message>
    <message>
        <source>This software uses the Little CMS open source colour management library. See https://www.littlecms.com/.</source>
        <translation>Questo software utilizza la libreria open source per la gestione del colore Little CMS. Vedi https://www.littlecms.com/.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versione:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Sito web:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Clicca qui per le informazioni sulle librerie di terze parti</translation>
    </message>
    <message>
        <source>Copyright %1 Orvanta. All rights reserved.</source>
        <translation>Copyright %1 Orvanta. Tutti i diritti riservati.</translation>
    </message>
</context>
<context>
    <name>zo::photoshop_version_selector</name>
    <message>
        <source>System Default</source>
        <translation>Predefinito di sistema</translation>
    </message>
    <message>
        <source>Photoshop Version</source>
        <translation>Versione di Photoshop</translation>
    </message>
</context>
<context>
    <name>zo::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Alterna la visualizzazione tra l&apos;immagine originale e quella modificata.
Il tasto sinistro del mouse alterna solo finché è premuto, il tasto destro alterna la vista.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Prova a leggere un&apos;immagine dagli appunti.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Carica l&apos;immagine precedente nella cartella dell&apos;immagine caricata.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Apre una finestra per caricare un file.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Carica l&apos;immagine successiva nella cartella dell&apos;immagine caricata.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Apre una finestra per salvare l&apos;immagine.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Tutti i file immagine supportati</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Seleziona un file da aprire</translation>
    </message>
</context>
</TS>
