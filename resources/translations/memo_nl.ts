<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>%1 openen</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 opslaan</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Het opslaan van %1 wordt afgerond; het kan niet meer worden geannuleerd.</translation>
    </message>
</context>
</TS>
