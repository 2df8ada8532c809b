<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>QObject</name>
    <message>
        <source>Fatal error</source>
        <translation>Error irrecuperable</translation>
    </message>
    <message>
        <source>%1 encountered a fatal error and must be terminated:
%2</source>
        <translation>%1 ha encontrado un error irrecuperable y debe cerrarse:
%2</translation>
    </message>
</context></TS>
