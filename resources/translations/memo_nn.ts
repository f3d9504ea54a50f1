<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nn">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Opnar %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Lagrar %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Fullfører lagringa av %1; ho kan ikkje lenger avbrytast.</translation>
    </message>
</context>
</TS>
