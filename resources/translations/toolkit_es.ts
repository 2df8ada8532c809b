<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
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
        <source>Can't save the application logs to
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
</TS>
