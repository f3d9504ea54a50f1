<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="da">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Åbner %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Gemmer %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Gemningen af %1 afsluttes; den kan ikke længere annulleres.</translation>
    </message>
</context>
</TS>
