<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="gd">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>A’ fosgladh %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>A’ sàbhaladh %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>A’ crìochnachadh sàbhaladh %1; cha ghabh a sgur tuilleadh.</translation>
    </message>
</context>
<context>
    <name>CaptionBar</name>
    <message>
        <source>Ma&amp;ximize</source>
        <translation>Làn-m&amp;heudaich</translation>
    </message>
</context>
</TS>
