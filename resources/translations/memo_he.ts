<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="he">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>פותח את %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>שומר את %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>שמירת %1 מסתיימת; לא ניתן עוד לבטל אותה.</translation>
    </message>
</context>
</TS>
