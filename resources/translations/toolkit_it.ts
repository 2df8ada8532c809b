<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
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
        <translation>Ripulire i registri dell'applicazione</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Sicuro di voler ripulire i registri dell'applicazione?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Registri dell'applicazione salvati</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>I registri dell'applicazione sono stati salvati in
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Salvataggio dei registri fallito</translation>
    </message>
    <message>
        <source>Can't save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossibile salvare i registri dell'applicazione in
%1
Potrestri non avere l'autorizzazione necessaria o è possibile che il disco sia pieno.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossibile scrivere i registri dell'applicazione per intero in
%1
È possibile scrivere unicamente %2/%3 bytes. Il disco potrebbe essere pieno.</translation>
    </message>
</context>
</TS>
