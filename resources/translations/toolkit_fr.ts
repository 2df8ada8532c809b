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
</context>
<context>
    <name>zo::application_log</name>
    <message>
        <source>Application Log</source>
        <translation>Journal d'application</translation>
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
        <translation>Effacer les journaux d'application</translation>
    </message>
    <message>
        <source>Do you really want to clear the application logs?</source>
        <translation>Voulez-vous vraiment effacer les journaux d'application ?</translation>
    </message>
    <message>
        <source>Application logs saved</source>
        <translation>Journaux d'application enregistrés</translation>
    </message>
    <message>
        <source>The application logs were saved to
%1</source>
        <translation>Les journaux d'application ont été enregistrés dans
%1</translation>
    </message>
    <message>
        <source>Failed to save application logs</source>
        <translation>Impossible d'enregistrer les journaux d'application</translation>
    </message>
    <message>
        <source>Can't save the application logs to
%1

You might not have write permission or the disk might be full.</source>
        <translation>Impossible d'enregistrer les journaux d'application dans
%1

Vous n'avez peut-être pas l'autorisation d'écrire ou le disque est peut-être plein.</translation>
    </message>
    <message>
        <source>Failed to write the complete application logs to
%1

Could only write %2/%3 bytes. The disk might be full.</source>
        <translation>Impossible d'écrire les journaux d'application complets dans
%1

N'a pu écrire que %2/%3 octets. Le disque est peut-être plein.</translation>
    </message>
</context>
</TS>
