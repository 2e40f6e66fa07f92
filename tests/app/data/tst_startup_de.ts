<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CStartup</name>
    <message>
        <source>Nerovia Upgrade Wizard</source>
        <translation>Nerovia-Upgrade-Assistent</translation>
    </message>
</context>
</TS>
