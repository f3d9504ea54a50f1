<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="lv">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>Atver %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>Saglabā %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>Pabeidz saglabāt %1; to vairs nevar atcelt.</translation>
    </message>
</context>
<context>
    <name>CaptionBar</name>
    <message>
        <source>&amp;Close</source>
        <translation>Aiz&amp;vērt</translation>
    </message>
</context>
</TS>
