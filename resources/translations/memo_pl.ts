<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Otwieranie %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Zapisywanie %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Kończenie zapisu %1; nie można go już anulować.</translation>
    </message>
</context>
<context>
    <name>CaptionBar</name>
    <message>
        <source>&amp;Move</source>
        <translation>Przen&amp;ieś</translation>
    </message>
</context>
</TS>
