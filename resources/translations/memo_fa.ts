<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa">
<context>
    <name>FileWork</name>
    <message>
        <source>Opening %1</source>
        <translation>در حال باز کردن %1</translation>
    </message>
    <message>
        <source>Saving %1</source>
        <translation>در حال ذخیرهٔ %1</translation>
    </message>
    <message>
        <source>Finishing the save of %1; it can no longer be cancelled.</source>
        <translation>ذخیرهٔ %1 در حال پایان است؛ دیگر نمی‌توان آن را لغو کرد.</translation>
    </message>
</context>
</TS>
