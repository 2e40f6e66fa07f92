<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CPageDiscover</name>
    <message>
        <source>Nerovia Detection</source>
        <translation>Nerovia-Suche</translation>
    </message>
</context>
<context>
    <name>CPageSelectImage</name>
    <message>
        <source>Remark</source>
        <translation>Bemerkung</translation>
    </message>
    <message>
        <source>Have &amp;Disk...</source>
        <translation>&amp;Datenträger...</translation>
    </message>
</context>
<context>
    <name>CPageWelcome</name>
    <message>
        <source>To continue, click Next.</source>
        <translation>Klicken Sie auf Weiter.</translation>
    </message>
</context>
<context>
    <name>CPageLicense</name>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
</context>
</TS>
