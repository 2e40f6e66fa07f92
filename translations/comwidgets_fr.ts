<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CHaveDiskDlg</name>
    <message>
        <source>Sample From Disk</source>
        <translation>Exemple à partir du disque</translation>
    </message>
    <message>
        <source>Copy Files from:</source>
        <translation>Copier les fichiers depuis :</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Locate File</source>
        <translation>Rechercher le fichier</translation>
    </message>
    <message>
        <source>Browse to the appropriate file(s) and click OK.</source>
        <translation>Sélectionnez le ou les fichiers appropriés et cliquez sur OK.</translation>
    </message>
    <message>
        <source>&amp;Browse...</source>
        <translation>&amp;Parcourir...</translation>
    </message>
</context>
<context>
    <name>CLanguageSelectionDlg</name>
    <message>
        <source>Choose Language</source>
        <translation>Choisir la langue</translation>
    </message>
    <message>
        <source>Select the language for this application from the list below.</source>
        <translation>Choisissez dans la liste ci-dessous la langue de cette application.</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
</context>
<context>
    <name>CWizard</name>
    <message>
        <source>&lt; &amp;Back</source>
        <translation>&lt; &amp;Précédent</translation>
    </message>
    <message>
        <source>&amp;Next &gt;</source>
        <translation>&amp;Suivant &gt;</translation>
    </message>
    <message>
        <source>&amp;Finish</source>
        <translation>&amp;Terminer</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ai&amp;de</translation>
    </message>
</context>
<context>
    <name>CWizardPageCompletion</name>
    <message>
        <source>Completing the Sample Setup Wizard</source>
        <translation>Fin de l’assistant d’installation d’exemple</translation>
    </message>
    <message>
        <source>You have successfully completed the Sample Wizard.</source>
        <translation>Vous avez terminé l’assistant d’exemple avec succès.</translation>
    </message>
</context>
<context>
    <name>CWizardPageInterior</name>
    <message>
        <source>Sample Header Title</source>
        <translation>Titre d’en-tête d’exemple</translation>
    </message>
    <message>
        <source>Sample header subtitle will help a user complete a certain task in the Sample Wizard by clarifying the task in some way.</source>
        <translation>Le sous-titre d’en-tête d’exemple aide l’utilisateur à accomplir une tâche dans l’assistant d’exemple en la précisant.</translation>
    </message>
</context>
<context>
    <name>CWizardPageWelcome</name>
    <message>
        <source>Welcome to the Sample Setup Wizard</source>
        <translation>Bienvenue dans l’assistant d’installation d’exemple</translation>
    </message>
    <message>
        <source>This wizard will guide you through the installation/configuration of the Sample product.</source>
        <translation>Cet assistant vous guide dans l’installation et la configuration du produit d’exemple.</translation>
    </message>
</context>
</TS>
