<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CHaveDiskDlg</name>
    <message>
        <source>Sample From Disk</source>
        <translation>Beispiel von Datenträger</translation>
    </message>
    <message>
        <source>Copy Files from:</source>
        <translation>Dateien kopieren von:</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Locate File</source>
        <translation>Datei suchen</translation>
    </message>
    <message>
        <source>Browse to the appropriate file(s) and click OK.</source>
        <translation>Wählen Sie die passende(n) Datei(en) aus und klicken Sie auf OK.</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Durchsuchen...</translation>
    </message>
</context>
<context>
    <name>CLanguageSelectionDlg</name>
    <message>
        <source>Choose Language</source>
        <translation>Sprache auswählen</translation>
    </message>
    <message>
        <source>Select the language for this application from the list below.</source>
        <translation>Wählen Sie in der folgenden Liste die Sprache für dieses Programm aus.</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>CWizard</name>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Zurück</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Weiter &gt;</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Fertig stellen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>CWizardPageCompletion</name>
    <message>
        <source>Completing the Sample Setup Wizard</source>
        <translation>Fertigstellen des Beispiel-Setup-Assistenten</translation>
    </message>
    <message>
        <source>You have successfully completed the Sample Wizard.</source>
        <translation>Sie haben den Beispiel-Assistenten erfolgreich abgeschlossen.</translation>
    </message>
</context>
<context>
    <name>CWizardPageInterior</name>
    <message>
        <source>Sample Header Title</source>
        <translation>Beispiel-Kopfzeilentitel</translation>
    </message>
    <message>
        <source>Sample header subtitle will help a user complete a certain task in the Sample Wizard by clarifying the task in some way.</source>
        <translation>Der Untertitel der Beispiel-Kopfzeile hilft beim Erledigen einer Aufgabe im Beispiel-Assistenten, indem er die Aufgabe näher erläutert.</translation>
    </message>
</context>
<context>
    <name>CWizardPageWelcome</name>
    <message>
        <source>Welcome to the Sample Setup Wizard</source>
        <translation>Willkommen beim Beispiel-Setup-Assistenten</translation>
    </message>
    <message>
        <source>This wizard will guide you through the installation/configuration of the Sample product.</source>
        <translation>Dieser Assistent führt Sie durch die Installation und Konfiguration des Beispielprodukts.</translation>
    </message>
</context>
</TS>
