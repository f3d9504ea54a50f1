<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fi">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Avataan %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Tallennetaan %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Tiedoston %1 tallennus viimeistellään; sitä ei voi enää perua.</translation>
    </message>
</context>
</TS>
