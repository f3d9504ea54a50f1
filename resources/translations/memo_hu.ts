<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hu">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>%1 megnyitása</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 mentése</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>%1 mentése befejeződik; már nem szakítható meg.</translation>
    </message>
</context>
</TS>
