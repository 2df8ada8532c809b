<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>QObject</name>
    <message>
        <source>Fatal error</source>
        <translation>Error fatal</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha encontrado un error fatal y debe cerrarse:
%2</translation>
    </message>
    <message>
        <source>Application language changed</source>
        <translation>Idioma de la aplicación cambiado</translation>
    </message>
    <message>
        <source>The application language has been changed.
The application needs to be restarted to use the new language.</source>
        <translation>Se ha cambiado el idioma de la aplicación.
Es necesario reiniciar la aplicación para usar el nuevo idioma.</translation>
    </message>
    <message>
        <source>Continue working</source>
        <translation>Seguir trabajando</translation>
    </message>
    <message>
        <source>Quit now</source>
        <translation>Salir ahora</translation>
    </message>
    <message>
        <source>Out Of Memory while creating an image.</source>
        <translation>Memoria insuficiente al crear una imagen.</translation>
    </message>
    <message>
        <source>There seems to be not enough usable memory.
You can work with smaller images or use a 64-bit version of this program to avoid this problem. %1 %2</source>
        <translation>Parece que no hay suficiente memoria disponible.
Puedes trabajar con imágenes más pequeñas o usar una versión de 64 bits de este programa para evitar este problema. %1 %2</translation>
    </message>
</context>
<context>
    <name>zo::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Registro de la aplicación</translation>
    </message>
    <message>
        <source>Save to disk</source>
        <translation>Guardar en el disco</translation>
    </message>
    <message>
        <source>Clear log</source>
        <translation>Borrar registro</translation>
    </message>
    <message>
        <source>Network report</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear application logs</source>
        <translation>Borrar registros de la aplicación</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>¿Realmente quieres borrar los registros de la aplicación?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Se han guardado los registros de la aplicación</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Los registros de la aplicación se han guardado en
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>No se han podido guardar los registros de la aplicación</translation>
    </message>
    <message>
        <source>Can&apos;t save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>No se pueden guardar los registros de la aplicación en
%1

Es posible que no tengas permiso de escritura o que el disco esté lleno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>No se han podido escribir los registros completos de la aplicación en
%1
Sólo se ha podido escribir %2/%3 bytes Es posible que el disco esté lleno.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_3rd_part_lib_info</name>
    <message>
        <source>About 3rd party libraries</source>
        <translation>Acerca de las bibliotecas de terceros</translation>
    </message>
    <message>
        <source>%1 uses the following open source and/or 3rd party libraries:</source>
        <translation>%1 utiliza las siguientes bibliotecas de código abierto y/o de terceros:</translation>
    </message>
    <message>
        <source>This software dynamically links to the Qt libraries under the GNU Lesser General Public License (LGPL) version 3.
Their source code is available at https://www.qt.io/.</source>
        <translation>Este software se enlaza dinámicamente con las bibliotecas Qt bajo la GNU Lesser General Public License (LGPL) versión 3.
Su código fuente está disponible en https://www.qt.io/.</translation>
    </message>
    <message>
        <source>This application uses ExifTool by Phil Harvey (https://exiftool.org/) to read and write metadata.</source>
        <translation>Esta aplicación utiliza ExifTool de Phil Harvey (https://exiftool.org/) para leer y escribir metadatos.</translation>
    </message>
    <message>
        <source>This software uses the FreeImage open source image library under the FreeImage Public License (FIPL), version 1.0. See https://freeimage.sourceforge.io/.</source>
        <translation>Este software utiliza la biblioteca de imágenes de código abierto FreeImage bajo la FreeImage Public License (FIPL), versión 1.0. Véase https://freeimage.sourceforge.io/.</translation>
    </message>
    <message>
        <source>This software uses the Little CMS open source colour management library. See https://www.littlecms.com/.</source>
        <translation>Este software utiliza la biblioteca de gestión del color de código abierto Little CMS. Véase https://www.littlecms.com/.</translation>
    </message>
</context>
<context>
    <name>zo::dialog_about</name>
    <message>
        <source>About</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Versión:</translation>
    </message>
    <message>
        <source>Webseite:</source>
        <translation>Sitio web:</translation>
    </message>
    <message>
        <source>Click here for 3rd party library information</source>
        <translation>Haz clic aquí para ver información sobre las bibliotecas de terceros</translation>
    </message>
    <message>
        <source>Copyright %1 Orvanta. All rights reserved.</source>
        <translation>Copyright %1 Orvanta. Todos los derechos reservados.</translation>
    </message>
</context>
<context>
    <name>zo::photoshop_version_selector</name>
    <message>
        <source>System Default</source>
        <translation>Predeterminado del sistema</translation>
    </message>
    <message>
        <source>Photoshop Version</source>
        <translation>Versión de Photoshop</translation>
    </message>
</context>
<context>
    <name>zo::widget_image_area</name>
    <message>
        <source>Toggles the display between original and modified image.
Left mouse button just shows while holding it and right mouse button toggles view.</source>
        <translation>Alterna la vista entre la imagen original y la modificada.
El botón izquierdo del ratón la muestra solo mientras se mantiene pulsado y el botón derecho alterna la vista.</translation>
    </message>
    <message>
        <source>Tries to read an image from the clipboard.</source>
        <translation>Intenta leer una imagen del portapapeles.</translation>
    </message>
    <message>
        <source>Loads the previous image in the folder of the currently loaded image.</source>
        <translation>Carga la imagen anterior de la carpeta de la imagen cargada.</translation>
    </message>
    <message>
        <source>Opens a file load dialog.</source>
        <translation>Abre un cuadro de diálogo para cargar un archivo.</translation>
    </message>
    <message>
        <source>Loads the next image in the folder of the currently loaded image.</source>
        <translation>Carga la imagen siguiente de la carpeta de la imagen cargada.</translation>
    </message>
    <message>
        <source>Opens a save file dialog to save the image.</source>
        <translation>Abre un cuadro de diálogo para guardar la imagen.</translation>
    </message>
    <message>
        <source>All Supported Image Files</source>
        <translation>Todos los archivos de imagen compatibles</translation>
    </message>
    <message>
        <source>Please select a file to open</source>
        <translation>Selecciona un archivo para abrir</translation>
    </message>
</context>
</TS>
