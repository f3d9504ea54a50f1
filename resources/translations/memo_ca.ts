<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ca">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>S&apos;està obrint %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>S&apos;està desant %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>S&apos;està acabant de desar %1; ja no es pot cancel·lar.</translation>
    </message>
</context>
<context>
    <name>CaptionBar</name>
    <message>
        <source>&amp;Size</source>
        <translation>M&amp;ida</translation>
    </message>
</context>
</TS>
