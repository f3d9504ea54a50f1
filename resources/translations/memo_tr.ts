<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>%1 açılıyor</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>%1 kaydediliyor</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>%1 kaydı tamamlanıyor; artık iptal edilemez.</translation>
    </message>
</context>
<context>
    <name>CaptionBar</name>
    <message>
        <source>Ma&amp;ximize</source>
        <translation>Bü&amp;yüt</translation>
    </message>
</context>
</TS>
