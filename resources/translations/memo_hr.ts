<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hr">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Otvaranje %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Spremanje %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Spremanje %1 se dovršava; više se ne može prekinuti.</translation>
    </message>
</context>
<context>
    <name>CaptionBar</name>
    <message>
        <source>&amp;Size</source>
        <translation>V&amp;eličina</translation>
    </message>
</context>
</TS>
