<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CAddressLease</name>
    <message>
        <source>this lease already holds an address on %1</source>
        <translation>diese Zuteilung hält bereits eine Adresse an %1</translation>
    </message>
    <message>
        <source>there is no port %1 on this computer (in this network namespace)</source>
        <translation>auf diesem Computer (in diesem Netzwerk-Namensraum) gibt es keinen Anschluss %1</translation>
    </message>
    <message>
        <source>%1 is not an Ethernet port</source>
        <translation>%1 ist kein Ethernet-Anschluss</translation>
    </message>
    <message>
        <source>port %1 is down; bring it up: sudo ip link set %1 up</source>
        <translation>Anschluss %1 ist abgeschaltet; schalten Sie ihn ein: sudo ip link set %1 up</translation>
    </message>
    <message>
        <source>port %1 has no link: is the cable in and the device switched on?</source>
        <translation>Anschluss %1 hat keine Verbindung: Steckt das Kabel, ist das Gerät eingeschaltet?</translation>
    </message>
    <message>
        <source>port %1 has an IPv4 address already; it needs no temporary one</source>
        <translation>Anschluss %1 hat bereits eine IPv4-Adresse; er braucht keine vorübergehende</translation>
    </message>
    <message>
        <source>another program holds a temporary address on port %1</source>
        <translation>ein anderes Programm hält eine vorübergehende Adresse an Anschluss %1</translation>
    </message>
    <message>
        <source>no network is free for a temporary address on %1: every candidate is taken by a route or another interface</source>
        <translation>für eine vorübergehende Adresse an %1 ist kein Netz frei: jedes mögliche ist von einer Route oder einer anderen Schnittstelle belegt</translation>
    </message>
    <message>
        <source>port %1 cannot be given a temporary address: %2</source>
        <translation>Anschluss %1 kann keine vorübergehende Adresse erhalten: %2</translation>
    </message>
    <message>
        <source>port %1 could not be given a temporary address: %2</source>
        <translation>Anschluss %1 konnte keine vorübergehende Adresse erhalten: %2</translation>
    </message>
    <message>
        <source>port %1 belongs to a bridge or a bond (a container&apos;s or a virtual machine&apos;s link, say), whose addresses are its own</source>
        <translation>Anschluss %1 gehört zu einer Brücke oder einem Bündel (etwa der Verbindung eines Containers oder einer virtuellen Maschine), deren Adressen ihre eigenen sind</translation>
    </message>
</context>
<context>
    <name>CAddressLeasePrivate</name>
    <message>
        <source>the temporary address %1 was removed from %2</source>
        <translation>die vorübergehende Adresse %1 wurde von %2 entfernt</translation>
    </message>
    <message>
        <source>the socket helper that held the temporary address %1 on %2 ended</source>
        <translation>das Socket-Hilfsprogramm, das die vorübergehende Adresse %1 an %2 hielt, hat sich beendet</translation>
    </message>
</context>
<context>
    <name>CBackupsCommand</name>
    <message>
        <source>Lists the backups below %1, of device ID or of all devices, newest first: device, time (UTC), state (pending: saved before an upgrade and not yet back on the device; restored; saved: taken with nerovia-cli backup), files, folder.</source>
        <translation>Listet die Sicherungen unterhalb von %1 für das Gerät ID oder für alle Geräte, die neueste zuerst: Gerät, Zeit (UTC), Zustand (pending: vor einer Aktualisierung gesichert und noch nicht zurück auf dem Gerät; restored: wiederhergestellt; saved: mit nerovia-cli backup angelegt), Dateien, Ordner.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>(no files)</source>
        <translation>(keine Dateien)</translation>
    </message>
    <message>
        <source>no backups below %1</source>
        <translation>keine Sicherungen unterhalb von %1</translation>
    </message>
    <message>
        <source>List the configuration backups on disk and their state.</source>
        <translation>Die Konfigurationssicherungen auf der Festplatte und ihren Zustand auflisten.</translation>
    </message>
</context>
<context>
    <name>CCheckCommand</name>
    <message>
        <source>Check whether this computer can upgrade a device.</source>
        <translation>Prüfen, ob dieser Computer ein Gerät aktualisieren kann.</translation>
    </message>
    <message>
        <source>check takes no arguments</source>
        <translation>check erwartet keine Argumente</translation>
    </message>
    <message>
        <source>BOOTP port</source>
        <translation>BOOTP-Port</translation>
    </message>
    <message>
        <source>TFTP port</source>
        <translation>TFTP-Port</translation>
    </message>
    <message>
        <source>interface %1: %2%3</source>
        <translation>Schnittstelle %1: %2%3</translation>
    </message>
    <message>
        <source> (DHCP)</source>
        <translation> (DHCP)</translation>
    </message>
    <message>
        <source>no interface with a usable IPv4 address</source>
        <translation>keine Schnittstelle mit nutzbarer IPv4-Adresse</translation>
    </message>
    <message>
        <source>connect the device and give the interface it is on an address, e.g. sudo ip addr add 192.168.1.64/24 dev eth0</source>
        <translation>das Gerät anschließen und der Schnittstelle, an der es hängt, eine Adresse geben, z. B. sudo ip addr add 192.168.1.64/24 dev eth0</translation>
    </message>
    <message>
        <source>%1 %2 can be opened</source>
        <translation>%1 %2 lässt sich öffnen</translation>
    </message>
    <message>
        <source>%1 %2 cannot be opened: missing privilege (%3)</source>
        <translation>%1 %2 lässt sich nicht öffnen: fehlende Berechtigung (%3)</translation>
    </message>
    <message>
        <source>; it is also held by %1</source>
        <translation>; er wird außerdem von %1 belegt</translation>
    </message>
    <message>
        <source>another BOOTP/DHCP server</source>
        <translation>ein anderer BOOTP/DHCP-Server</translation>
    </message>
    <message>
        <source>another TFTP server</source>
        <translation>ein anderer TFTP-Server</translation>
    </message>
    <message>
        <source>%1 %2 is held by %3: %4</source>
        <translation>%1 %2 ist belegt von %3: %4</translation>
    </message>
    <message>
        <source>unknown program</source>
        <translation>unbekanntes Programm</translation>
    </message>
    <message>
        <source>that server</source>
        <translation>diesen Server</translation>
    </message>
    <message>
        <source>stop %1 while upgrading (a system service: sudo systemctl stop %1), or keep it off the device&apos;s interface</source>
        <translation>%1 während der Aktualisierung beenden (ein Systemdienst: sudo systemctl stop %1) oder von der Schnittstelle des Geräts fernhalten</translation>
    </message>
    <message>
        <source>; run this check as root to name the program</source>
        <translation>; diese Prüfung als root ausführen, um das Programm zu nennen</translation>
    </message>
    <message>
        <source>%1 %2 cannot be opened: %3</source>
        <translation>%1 %2 lässt sich nicht öffnen: %3</translation>
    </message>
    <message>
        <source>check the interface&apos;s address and the firewall</source>
        <translation>die Adresse der Schnittstelle und die Firewall prüfen</translation>
    </message>
    <message>
        <source>device search group %1 can be joined on %2</source>
        <translation>der Gerätesuchgruppe %1 kann auf %2 beigetreten werden</translation>
    </message>
    <message>
        <source>device search group %1 cannot be joined on %2: %3</source>
        <translation>der Gerätesuchgruppe %1 kann auf %2 nicht beigetreten werden: %3</translation>
    </message>
    <message>
        <source>turn multicast on for the interface: sudo ip link set %1 multicast on</source>
        <translation>Multicast für die Schnittstelle einschalten: sudo ip link set %1 multicast on</translation>
    </message>
    <message>
        <source>ICMP probing does not work: %1</source>
        <translation>ICMP-Proben funktionieren nicht: %1</translation>
    </message>
    <message>
        <source>; or let the user&apos;s group send pings: sudo sysctl net.ipv4.ping_group_range=&quot;0 2147483647&quot;</source>
        <translation>; oder der Gruppe des Benutzers Pings erlauben: sudo sysctl net.ipv4.ping_group_range=&quot;0 2147483647&quot;</translation>
    </message>
    <message>
        <source>datagram socket</source>
        <translation>Datagramm-Socket</translation>
    </message>
    <message>
        <source>raw socket</source>
        <translation>Raw-Socket</translation>
    </message>
    <message>
        <source>ICMP probing works (%1)</source>
        <translation>ICMP-Proben funktionieren (%1)</translation>
    </message>
    <message>
        <source>ICMP probing got no answer from this computer&apos;s own address %1</source>
        <translation>ICMP-Proben erhielten keine Antwort von der eigenen Adresse %1 dieses Computers</translation>
    </message>
    <message>
        <source>let ICMP echo through the firewall (free addresses are found by ICMP probes)</source>
        <translation>ICMP-Echo durch die Firewall lassen (freie Adressen werden mit ICMP-Proben gefunden)</translation>
    </message>
    <message>
        <source>remedy:</source>
        <translation>Abhilfe:</translation>
    </message>
    <message>
        <source>this computer cannot upgrade a device yet (see the remedies)</source>
        <translation>dieser Computer kann noch kein Gerät aktualisieren (siehe Abhilfen)</translation>
    </message>
    <message>
        <source>%1 %2 can be opened through the socket helper</source>
        <translation>%1 %2 lässt sich über das Socket-Hilfsprogramm öffnen</translation>
    </message>
    <message>
        <source>running as root: the socket helper is not needed</source>
        <translation>läuft als root: das Socket-Hilfsprogramm wird nicht gebraucht</translation>
    </message>
    <message>
        <source>socket helper %1 is missing</source>
        <translation>das Socket-Hilfsprogramm %1 fehlt</translation>
    </message>
    <message>
        <source>socket helper %1 lacks its capabilities: %2</source>
        <translation>dem Socket-Hilfsprogramm %1 fehlen seine Capabilities: %2</translation>
    </message>
    <message>
        <source>socket helper %1 is set up and answers</source>
        <translation>das Socket-Hilfsprogramm %1 ist eingerichtet und antwortet</translation>
    </message>
    <message>
        <source>socket helper %1 does not answer: %2</source>
        <translation>das Socket-Hilfsprogramm %1 antwortet nicht: %2</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 auf %2</translation>
    </message>
    <message>
        <source>; or connect the device to an interface where the port is free</source>
        <translation>; oder das Gerät an eine Schnittstelle anschließen, auf der der Port frei ist</translation>
    </message>
    <message>
        <source>, on every interface</source>
        <translation>, auf jeder Schnittstelle</translation>
    </message>
    <message>
        <source>, tied to %1</source>
        <translation>, gebunden an %1</translation>
    </message>
    <message>
        <source>Checks the interfaces with a usable IPv4 address (and the ports that are up with a cable but have none: they get a temporary address), whether the BOOTP port 67 (on each interface) and the TFTP port 69 can be opened (and who holds them, on which interfaces, when not), whether ICMP probing works and whether the device search groups can be joined on each interface. Each line is a verdict; a failed one is followed by its remedy.</source>
        <translation>Prüft die Schnittstellen mit einer nutzbaren IPv4-Adresse (und die Anschlüsse, die mit Kabel eingeschaltet sind, aber keine haben: sie erhalten eine vorübergehende Adresse), ob sich der BOOTP-Port 67 (an jeder Schnittstelle) und der TFTP-Port 69 öffnen lassen (und, wenn nicht, wer sie an welchen Schnittstellen hält), ob ICMP-Proben funktionieren und ob sich die Gruppen der Gerätesuche an jeder Schnittstelle beitreten lassen. Jede Zeile ist ein Urteil; einem fehlgeschlagenen folgt seine Abhilfe.</translation>
    </message>
    <message>
        <source>port %1 is up with a cable but has no IPv4 address: recover and upgrade will give it a temporary address while they run</source>
        <translation>Anschluss %1 ist mit Kabel eingeschaltet, hat aber keine IPv4-Adresse: recover und upgrade geben ihm für ihre Dauer eine vorübergehende Adresse</translation>
    </message>
    <message>
        <source>port %1 is up with a cable but has no IPv4 address, and this user cannot give it a temporary one</source>
        <translation>Anschluss %1 ist mit Kabel eingeschaltet, hat aber keine IPv4-Adresse, und dieser Benutzer kann ihm keine vorübergehende geben</translation>
    </message>
    <message>
        <source>; or give the port an address: sudo ip addr add 192.168.1.64/24 dev %1</source>
        <translation>; oder geben Sie dem Anschluss eine Adresse: sudo ip addr add 192.168.1.64/24 dev %1</translation>
    </message>
    <message>
        <source>, bound to %1 only</source>
        <translation>, nur an %1 gebunden</translation>
    </message>
    <message>
        <source>socket helper %1 is set up and answers, started through pkexec (polkit lets this session start it)</source>
        <translation>Socket-Hilfsprogramm %1 ist eingerichtet und antwortet, gestartet über pkexec (polkit erlaubt es dieser Sitzung)</translation>
    </message>
    <message>
        <source>probes through the socket helper</source>
        <translation>Proben über das Socket-Hilfsprogramm</translation>
    </message>
    <message>
        <source>the kernel&apos;s reverse-path filter on %1 (rp_filter %2) drops the answers of a modem there that runs its software at an address outside the port&apos;s temporary network; one in its bootloader is not affected</source>
        <translation>der Rückwegfilter des Kernels an %1 (rp_filter %2) verwirft die Antworten eines Modems dort, dessen Software unter einer Adresse außerhalb des vorübergehenden Netzes des Anschlusses läuft; ein Modem in seinem Bootloader ist nicht betroffen</translation>
    </message>
    <message>
        <source>to upgrade such a modem, give the port an address in the modem&apos;s network instead, e.g. sudo ip addr add 192.168.1.64/24 dev %1</source>
        <translation>um ein solches Modem zu aktualisieren, geben Sie dem Anschluss stattdessen eine Adresse im Netz des Modems, z. B. sudo ip addr add 192.168.1.64/24 dev %1</translation>
    </message>
</context>
<context>
    <name>CCliApp</name>
    <message>
        <source>Usage: %1 COMMAND [options] [arguments]

</source>
        <translation>Aufruf: %1 BEFEHL [Optionen] [Argumente]

</translation>
    </message>
    <message>
        <source>The upgrade wizard&apos;s abilities on the console, for technicians and scripts.

</source>
        <translation>Die Fähigkeiten des Upgrade-Assistenten auf der Konsole, für Techniker und Skripte.

</translation>
    </message>
    <message>
        <source>Commands:
</source>
        <translation>Befehle:
</translation>
    </message>
    <message>
        <source>
Run &quot;%1 COMMAND --help&quot; for the options of a command. Every command takes --json (one JSON object a line on standard output) and --verbose.

</source>
        <translation>
„%1 BEFEHL --help“ zeigt die Optionen eines Befehls. Jeder Befehl kennt --json (ein JSON-Objekt je Zeile auf der Standardausgabe) und --verbose.

</translation>
    </message>
    <message>
        <source>Passwords are never given on the command line: they come from --password-file FILE (&quot;-&quot; reads standard input), from the environment variable NEROVIA_PASSWORD, or are asked for on the terminal.

</source>
        <translation>Kennwörter stehen nie auf der Befehlszeile: Sie kommen aus --password-file FILE („-“ liest die Standardeingabe), aus der Umgebungsvariablen NEROVIA_PASSWORD oder werden am Terminal abgefragt.

</translation>
    </message>
    <message>
        <source>Exit codes:
</source>
        <translation>Rückgabewerte:
</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot; (try %2 --help)</source>
        <translation>unbekannter Befehl „%1“ (siehe %2 --help)</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>Diese Hilfe anzeigen und beenden.</translation>
    </message>
    <message>
        <source>Machine-readable output: one JSON object a line on standard output.</source>
        <translation>Maschinenlesbare Ausgabe: ein JSON-Objekt je Zeile auf der Standardausgabe.</translation>
    </message>
    <message>
        <source>Tell on standard error what is going on.</source>
        <translation>Auf der Standardfehlerausgabe berichten, was geschieht.</translation>
    </message>
    <message>
        <source> (try %1 %2 --help)</source>
        <translation> (siehe %1 %2 --help)</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>Usage: %1 %2 [options]</source>
        <translation>Aufruf: %1 %2 [Optionen]</translation>
    </message>
</context>
<context>
    <name>CCliCommand</name>
    <message>
        <source>success</source>
        <translation>Erfolg</translation>
    </message>
    <message>
        <source>authentication failed</source>
        <translation>Anmeldung fehlgeschlagen</translation>
    </message>
    <message>
        <source>transfer or upgrade failed</source>
        <translation>Übertragung oder Aktualisierung fehlgeschlagen</translation>
    </message>
    <message>
        <source>this computer cannot do it (ports, privileges)</source>
        <translation>dieser Computer kann es nicht (Ports, Berechtigungen)</translation>
    </message>
    <message>
        <source>interrupted (Ctrl+C)</source>
        <translation>abgebrochen (Strg+C)</translation>
    </message>
    <message>
        <source>Exit codes:</source>
        <translation>Rückgabewerte:</translation>
    </message>
    <message>
        <source>usage or local error (a bad option or argument, a file that cannot be read or written)</source>
        <translation>Aufruf- oder lokaler Fehler (falsche Option oder falsches Argument, eine Datei, die nicht gelesen oder geschrieben werden kann)</translation>
    </message>
    <message>
        <source>device not found, or not in the mode the command needs</source>
        <translation>Gerät nicht gefunden, oder nicht in dem Modus, den der Befehl braucht</translation>
    </message>
</context>
<context>
    <name>CCommandLine</name>
    <message>
        <source>Usage: %1 [options]

</source>
        <translation>Aufruf: %1 [Optionen]

</translation>
    </message>
    <message>
        <source>Upgrades the system software of Nerovia DSL modems and routers attached to this computer.

</source>
        <translation>Aktualisiert die Systemsoftware der an diesen Computer angeschlossenen Nerovia-DSL-Modems und -Router.

</translation>
    </message>
    <message>
        <source>Options (upper or lower case; any longer word that starts with an option means that option, so -E and -expert both mean -e):
</source>
        <translation>Optionen (Groß- oder Kleinschreibung; jedes längere Wort, das mit einer Option beginnt, bedeutet diese Option, -E und -expert bedeuten also beide -e):
</translation>
    </message>
    <message>
        <source>  -f:TEXT      list only devices whose identifier contains TEXT
</source>
        <translation>  -f:TEXT      nur Geräte anzeigen, deren Kennung TEXT enthält
</translation>
    </message>
    <message>
        <source>  -e           expert mode: keeps backup copies and writes the full diagnostic log
</source>
        <translation>  -e           Expertenmodus: behält Sicherungskopien und schreibt das vollständige Diagnoseprotokoll
</translation>
    </message>
    <message>
        <source>  -u           upgrade even when the device already runs the chosen software
</source>
        <translation>  -u           auch dann aktualisieren, wenn das Gerät die gewählte Software schon ausführt
</translation>
    </message>
    <message>
        <source>  -nb          no backup of the device&apos;s configuration
</source>
        <translation>  -nb          keine Sicherung der Konfiguration des Geräts
</translation>
    </message>
    <message>
        <source>  -log         write the full diagnostic log
</source>
        <translation>  -log         das vollständige Diagnoseprotokoll schreiben
</translation>
    </message>
    <message>
        <source>  -guitest     GUI test mode
</source>
        <translation>  -guitest     Testmodus der Oberfläche
</translation>
    </message>
    <message>
        <source>  -l:CODE      run in the language CODE (for example -l:de)
</source>
        <translation>  -l:CODE      in der Sprache CODE laufen (zum Beispiel -l:de)
</translation>
    </message>
    <message>
        <source>  --help       show this help and exit
</source>
        <translation>  --help       diese Hilfe anzeigen und beenden
</translation>
    </message>
    <message>
        <source>  --version    show the version and exit
</source>
        <translation>  --version    die Version anzeigen und beenden
</translation>
    </message>
    <message>
        <source>%1: unknown option &quot;%2&quot;
Run &quot;%1 --help&quot; for the options.
</source>
        <translation>%1: unbekannte Option „%2“
„%1 --help“ zeigt die Optionen.
</translation>
    </message>
</context>
<context>
    <name>CDevAuthHandler</name>
    <message>
        <source>Enter Nerovia Password</source>
        <translation>Nerovia-Kennwort eingeben</translation>
    </message>
    <message>
        <source>Nerovia:</source>
        <translation>Nerovia:</translation>
    </message>
    <message>
        <source>Access to the device has failed !</source>
        <translation>Der Zugriff auf das Gerät ist fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Please enter user name and password.</source>
        <translation>Bitte geben Sie Benutzername und Kennwort ein.</translation>
    </message>
    <message>
        <source>The device was busy and did not try the password.</source>
        <translation>Das Gerät war beschäftigt und hat das Kennwort nicht geprüft.</translation>
    </message>
    <message>
        <source>The password was not accepted.</source>
        <translation>Das Kennwort wurde nicht angenommen.</translation>
    </message>
    <message>
        <source>The device did not answer the login.</source>
        <translation>Das Gerät hat auf die Anmeldung nicht geantwortet.</translation>
    </message>
</context>
<context>
    <name>CDevDetails</name>
    <message>
        <source>Device Details</source>
        <translation>Gerätedetails</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>CDevDetailsDlg</name>
    <message>
        <source>Obtain an address automatically&lt;br&gt;</source>
        <translation>Adresse automatisch beziehen&lt;br&gt;</translation>
    </message>
    <message>
        <source>IP Address(es): </source>
        <translation>IP-Adresse(n): </translation>
    </message>
    <message>
        <source>Gateway Address(es): </source>
        <translation>Gateway-Adresse(n): </translation>
    </message>
    <message>
        <source>DNS Address(es): </source>
        <translation>DNS-Adresse(n): </translation>
    </message>
    <message>
        <source>Factory Defaults</source>
        <translation>Werkseinstellungen</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Computer Interface:</source>
        <translation>Schnittstelle des Computers:</translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation>Gerätename:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modus:</translation>
    </message>
    <message>
        <source>Operational</source>
        <translation>Betriebsbereit</translation>
    </message>
    <message>
        <source>IP Address(es):</source>
        <translation>IP-Adresse(n):</translation>
    </message>
    <message>
        <source>Product code:</source>
        <translation>Produktcode:</translation>
    </message>
    <message>
        <source>Physical Address:</source>
        <translation>Physische Adresse:</translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation>Firmware-Version:</translation>
    </message>
    <message>
        <source>TP Version:</source>
        <translation>TP-Version:</translation>
    </message>
    <message>
        <source>Bootloader Version:</source>
        <translation>Bootloader-Version:</translation>
    </message>
    <message>
        <source>Board type:</source>
        <translation>Platinentyp:</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>SEA Version:</source>
        <translation>SEA-Version:</translation>
    </message>
    <message>
        <source>Info:</source>
        <translation>Info:</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Bootloader</translation>
    </message>
</context>
<context>
    <name>CDevWizard</name>
    <message>
        <source>No error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>Unable to open, read or write the configuration file.</source>
        <translation>Die Konfigurationsdatei kann nicht geöffnet, gelesen oder geschrieben werden.</translation>
    </message>
    <message>
        <source>Authentication failed!

Please restart the wizard and enter user name and password.</source>
        <translation>Die Anmeldung ist fehlgeschlagen!

Bitte starten Sie den Assistenten neu und geben Sie Benutzername und Kennwort ein.</translation>
    </message>
    <message>
        <source>Unable to find any free IP address on your network!

Please free some addresses or change your subnet mask.</source>
        <translation>In Ihrem Netzwerk ist keine freie IP-Adresse zu finden!

Bitte geben Sie einige Adressen frei oder ändern Sie Ihre Subnetzmaske.</translation>
    </message>
    <message>
        <source>System Error: Failed to startup upgrade mode.</source>
        <translation>Systemfehler: Der Aktualisierungsmodus konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Failed to startup new system software.</source>
        <translation>Die neue Systemsoftware konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>The device is not responding during discovery!

Check that the device is connected correctly and up and running.</source>
        <translation>Das Gerät antwortet bei der Suche nicht!

Prüfen Sie, ob das Gerät richtig angeschlossen und betriebsbereit ist.</translation>
    </message>
    <message>
        <source>Failed to transfer system software, the device is not responding anymore!

Check that the device is connected correctly and up and running.</source>
        <translation>Die Systemsoftware konnte nicht übertragen werden, das Gerät antwortet nicht mehr!

Prüfen Sie, ob das Gerät richtig angeschlossen und betriebsbereit ist.</translation>
    </message>
    <message>
        <source>Failed to transfer system software.</source>
        <translation>Die Systemsoftware konnte nicht übertragen werden.</translation>
    </message>
    <message>
        <source>The device is not responding anymore!

Check that the device is connected correctly and up and running.</source>
        <translation>Das Gerät antwortet nicht mehr!

Prüfen Sie, ob das Gerät richtig angeschlossen und betriebsbereit ist.</translation>
    </message>
    <message>
        <source>General system error.</source>
        <translation>Allgemeiner Systemfehler.</translation>
    </message>
    <message>
        <source>Invalid system software transferred.</source>
        <translation>Ungültige Systemsoftware übertragen.</translation>
    </message>
    <message>
        <source>No system software.</source>
        <translation>Keine Systemsoftware vorhanden.</translation>
    </message>
    <message>
        <source>Failed to flash system software.</source>
        <translation>Die Systemsoftware konnte nicht in den Flash-Speicher geschrieben werden.</translation>
    </message>
    <message>
        <source>Invalid remote inventory content.</source>
        <translation>Ungültiger Inhalt des Ferninventars.</translation>
    </message>
    <message>
        <source>Failed to startup system software.</source>
        <translation>Die Systemsoftware konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Unable to open/read system software file!

Make sure the file is not locked by another program and the length of the full path name is less than 128 characters.</source>
        <translation>Die Systemsoftware-Datei kann nicht geöffnet oder gelesen werden!

Stellen Sie sicher, dass die Datei nicht von einem anderen Programm gesperrt ist und der vollständige Pfadname kürzer als 128 Zeichen ist.</translation>
    </message>
    <message>
        <source>The system started the bootloader.</source>
        <translation>Das System hat den Bootloader gestartet.</translation>
    </message>
    <message>
        <source>The bootloader was started with the push button.</source>
        <translation>Der Bootloader wurde mit dem Taster gestartet.</translation>
    </message>
</context>
<context>
    <name>CDeviceCommand</name>
    <message>
        <source>User name for the device (default: none).</source>
        <translation>Benutzername für das Gerät (Vorgabe: keiner).</translation>
    </message>
    <message>
        <source>Read the device password from the first line of FILE (&quot;-&quot;: standard input). Otherwise NEROVIA_PASSWORD is used, or it is asked for on the terminal.</source>
        <translation>Das Kennwort des Geräts aus der ersten Zeile von FILE lesen („-“: Standardeingabe). Sonst wird NEROVIA_PASSWORD verwendet oder es wird am Terminal abgefragt.</translation>
    </message>
    <message>
        <source>Look for the device for at most SECONDS (default %1).</source>
        <translation>Höchstens SECONDS Sekunden nach dem Gerät suchen (Vorgabe %1).</translation>
    </message>
    <message>
        <source>the device identifier ID is missing</source>
        <translation>die Gerätekennung ID fehlt</translation>
    </message>
    <message>
        <source>--timeout wants a number of seconds from 1 to 3600</source>
        <translation>--timeout erwartet eine Zahl von Sekunden zwischen 1 und 3600</translation>
    </message>
    <message>
        <source>looking for %1 ...</source>
        <translation>suche %1 ...</translation>
    </message>
    <message>
        <source>device %1 not found within %2 s (is it connected and running? see nerovia-cli list)</source>
        <translation>Gerät %1 innerhalb von %2 s nicht gefunden (ist es angeschlossen und eingeschaltet? siehe nerovia-cli list)</translation>
    </message>
    <message>
        <source>found %1 on %2</source>
        <translation>%1 auf %2 gefunden</translation>
    </message>
    <message>
        <source>the device refused the request</source>
        <translation>das Gerät hat die Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>Password for %1%2: </source>
        <translation>Kennwort für %1%2: </translation>
    </message>
    <message>
        <source> Give the password with --password-file FILE or NEROVIA_PASSWORD.</source>
        <translation> Geben Sie das Kennwort mit --password-file FILE oder NEROVIA_PASSWORD an.</translation>
    </message>
    <message>
        <source> A user name may be missing: give it with --user NAME.</source>
        <translation> Vielleicht fehlt ein Benutzername: geben Sie ihn mit --user NAME an.</translation>
    </message>
    <message>
        <source>Authentication failed! The device refused the user name and password.</source>
        <translation>Die Anmeldung ist fehlgeschlagen! Das Gerät hat Benutzername und Kennwort abgelehnt.</translation>
    </message>
    <message>
        <source>%1 runs its bootloader, not its operational software%2; %3 works only on a device that runs its operational software (bring it back with nerovia-cli recover %1 IMAGE)</source>
        <translation>%1 führt seinen Bootloader aus, nicht seine Betriebssoftware%2; %3 funktioniert nur bei einem Gerät, das seine Betriebssoftware ausführt (holen Sie es mit nerovia-cli recover %1 IMAGE zurück)</translation>
    </message>
    <message>
        <source>The device cannot open the file &quot;%1&quot;.</source>
        <translation>Das Gerät kann die Datei „%1“ nicht öffnen.</translation>
    </message>
    <message>
        <source>The device refused the request: it does not know the command or its argument.</source>
        <translation>Das Gerät hat die Anfrage abgelehnt: Es kennt den Befehl oder sein Argument nicht.</translation>
    </message>
    <message>
        <source>The device answered with an internal error.</source>
        <translation>Das Gerät hat mit einem internen Fehler geantwortet.</translation>
    </message>
    <message>
        <source>The device is back in its bootloader (flags %1).</source>
        <translation>Das Gerät ist wieder in seinem Bootloader (Flags %1).</translation>
    </message>
    <message>
        <source>The device is back in its bootloader (flags %1): %2</source>
        <translation>Das Gerät ist wieder in seinem Bootloader (Flags %1): %2</translation>
    </message>
    <message>
        <source>port %1 has no IPv4 address: it has the temporary address %2 while this command runs</source>
        <translation>Anschluss %1 hat keine IPv4-Adresse: er hat die vorübergehende Adresse %2, solange dieser Befehl läuft</translation>
    </message>
    <message>
        <source>port %1 has no IPv4 address, so nothing is heard on it (recover and upgrade give it a temporary one)</source>
        <translation>Anschluss %1 hat keine IPv4-Adresse, daher wird an ihm nichts empfangen (recover und upgrade geben ihm eine vorübergehende)</translation>
    </message>
    <message>
        <source>port %1 has no IPv4 address and got no temporary one: %2</source>
        <translation>Anschluss %1 hat keine IPv4-Adresse und hat keine vorübergehende erhalten: %2</translation>
    </message>
    <message>
        <source>cannot open BOOTP port 67 and TFTP port 69 to answer its bootloader: %1 (see nerovia-cli check); it is left as it is</source>
        <translation>BOOTP-Port 67 und TFTP-Port 69 können nicht geöffnet werden, um seinem Bootloader zu antworten: %1 (siehe nerovia-cli check); es bleibt, wie es ist</translation>
    </message>
    <message>
        <source>cannot answer its bootloader on %1: %2; stop that program while upgrading, or connect the device to another interface (see nerovia-cli check); it is left as it is</source>
        <translation>seinem Bootloader kann auf %1 nicht geantwortet werden: %2; beenden Sie dieses Programm während der Aktualisierung oder schließen Sie das Gerät an eine andere Schnittstelle an (siehe nerovia-cli check); es bleibt, wie es ist</translation>
    </message>
</context>
<context>
    <name>CDeviceView</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>Seriennr.</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Platine</translation>
    </message>
    <message>
        <source>runs its bootloader</source>
        <translation>läuft im Bootloader</translation>
    </message>
    <message>
        <source>locked, asks for a password</source>
        <translation>gesperrt, verlangt ein Kennwort</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
</context>
<context>
    <name>CDownloadPorts</name>
    <message>
        <source>port %1 on %2 is held by another program</source>
        <translation>Port %1 an %2 wird von einem anderen Programm gehalten</translation>
    </message>
    <message>
        <source>port %1 on %2 is held by %3</source>
        <translation>Port %1 an %2 wird von %3 gehalten</translation>
    </message>
    <message>
        <source>port %1 on %2 may not be opened by this user</source>
        <translation>Port %1 an %2 darf von diesem Benutzer nicht geöffnet werden</translation>
    </message>
    <message>
        <source>port %1 on %2 cannot be opened: %3</source>
        <translation>Port %1 an %2 lässt sich nicht öffnen: %3</translation>
    </message>
    <message>
        <source>The Wizard may not open the UDP ports that the upgrade needs (BOOTP port 67, TFTP port 69), so it does not start the upgrade; the device is left as it is.</source>
        <translation>Der Assistent darf die UDP-Ports, die die Aktualisierung braucht (BOOTP-Port 67, TFTP-Port 69), nicht öffnen und startet die Aktualisierung daher nicht; das Gerät bleibt, wie es ist.</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t run because it can&apos;t open the required UDP ports (BOOTP port 67, TFTP port 69).
Please make sure that no BOOTP or DHCP server is running on this system.

%1</source>
        <translation>Der Assistent kann nicht ausgeführt werden, weil er die benötigten UDP-Ports (BOOTP-Port 67, TFTP-Port 69) nicht öffnen kann.
Stellen Sie sicher, dass auf diesem System kein BOOTP- oder DHCP-Server läuft.

%1</translation>
    </message>
    <message>
        <source>Remark: %1; a device connected there cannot be upgraded.</source>
        <translation>Hinweis: %1; ein dort angeschlossenes Gerät kann nicht aktualisiert werden.</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t answer the device&apos;s bootloader, so it does not start the upgrade; the device is left as it is.
%1
Stop that program while upgrading, or connect the device to another network interface.</source>
        <translation>Der Assistent kann dem Bootloader des Geräts nicht antworten und startet die Aktualisierung daher nicht; das Gerät bleibt, wie es ist.
%1
Beenden Sie dieses Programm während der Aktualisierung oder schließen Sie das Gerät an eine andere Netzwerkschnittstelle an.</translation>
    </message>
</context>
<context>
    <name>CEnterPasswordDlg</name>
    <message>
        <source>&lt;caption&gt;</source>
        <translation>&lt;caption&gt;</translation>
    </message>
    <message>
        <source>Please enter user name and password.</source>
        <translation>Bitte geben Sie Benutzername und Kennwort ein.</translation>
    </message>
    <message>
        <source>&lt;targetTitle&gt;</source>
        <translation>&lt;targetTitle&gt;</translation>
    </message>
    <message>
        <source>&lt;target&gt;</source>
        <translation>&lt;target&gt;</translation>
    </message>
    <message>
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Kennwort:</translation>
    </message>
    <message>
        <source>Save this password in your password list</source>
        <translation>Dieses Kennwort in Ihrer Kennwortliste speichern</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>CExecCommand</name>
    <message>
        <source>Run a command line on a device and print its output.</source>
        <translation>Eine Befehlszeile auf einem Gerät ausführen und ihre Ausgabe anzeigen.</translation>
    </message>
    <message>
        <source>The words after ID make the command line, joined by blanks; options go before ID. Example: nerovia-cli exec NV0001 language list</source>
        <translation>Die Wörter nach ID bilden, durch Leerzeichen verbunden, die Befehlszeile; Optionen stehen vor ID. Beispiel: nerovia-cli exec NV0001 language list</translation>
    </message>
    <message>
        <source>the COMMAND to run is missing</source>
        <translation>der auszuführende COMMAND fehlt</translation>
    </message>
    <message>
        <source>the command may not contain control characters</source>
        <translation>der Befehl darf keine Steuerzeichen enthalten</translation>
    </message>
</context>
<context>
    <name>CFleetCommand</name>
    <message>
        <source>Work on up to N devices at once (default 1: one after the other).</source>
        <translation>Bis zu N Geräte gleichzeitig bearbeiten (Vorgabe 1: eines nach dem anderen).</translation>
    </message>
    <message>
        <source>Every operational device found within the search time whose board IMAGE fits; the others are listed as skipped, with the reason.</source>
        <translation>Jedes betriebsbereite Gerät, das innerhalb der Suchzeit gefunden wird und zu dessen Platine IMAGE passt; die anderen werden mit dem Grund als übersprungen aufgeführt.</translation>
    </message>
    <message>
        <source>--parallel wants a number of devices from 1 to %1</source>
        <translation>--parallel erwartet eine Anzahl von Geräten von 1 bis %1</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>looking for it</source>
        <translation>wird gesucht</translation>
    </message>
    <message>
        <source>reading its information</source>
        <translation>liest seine Informationen</translation>
    </message>
    <message>
        <source>%1 skipped: %2</source>
        <translation>%1 übersprungen: %2</translation>
    </message>
    <message>
        <source>Password for %1%2: </source>
        <translation>Passwort für %1%2: </translation>
    </message>
    <message>
        <source>no device answered within %1 s (is one connected and running? see nerovia-cli list)</source>
        <translation>kein Gerät hat innerhalb von %1 s geantwortet (ist eines angeschlossen und eingeschaltet? siehe nerovia-cli list)</translation>
    </message>
    <message>
        <source>interrupted in step &quot;%1&quot;</source>
        <translation>im Schritt „%1“ unterbrochen</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>unterbrochen</translation>
    </message>
    <message>
        <source>device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>before</source>
        <translation>vorher</translation>
    </message>
    <message>
        <source>after</source>
        <translation>nachher</translation>
    </message>
    <message>
        <source>result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>backup</source>
        <translation>Sicherung</translation>
    </message>
    <message>
        <source> (not restored)</source>
        <translation> (nicht wiederhergestellt)</translation>
    </message>
</context>
<context>
    <name>CGetCommand</name>
    <message>
        <source>Download a file from a device.</source>
        <translation>Eine Datei von einem Gerät herunterladen.</translation>
    </message>
    <message>
        <source>Write the file to FILE instead of standard output.</source>
        <translation>Die Datei nach FILE statt auf die Standardausgabe schreiben.</translation>
    </message>
    <message>
        <source>Transfer the file Base64-encoded (binary files).</source>
        <translation>Die Datei Base64-kodiert übertragen (Binärdateien).</translation>
    </message>
    <message>
        <source>the device file NAME is missing</source>
        <translation>die Gerätedatei NAME fehlt</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>%1 speaks protocol version %2.%3; --base64 needs 1.2</source>
        <translation>%1 spricht Protokollversion %2.%3; --base64 braucht 1.2</translation>
    </message>
    <message>
        <source>downloading %1 ...</source>
        <translation>lade %1 herunter ...</translation>
    </message>
    <message>
        <source>cannot write to standard output</source>
        <translation>kann nicht auf die Standardausgabe schreiben</translation>
    </message>
    <message>
        <source>%1 bytes written to %2</source>
        <translation>%1 Bytes nach %2 geschrieben</translation>
    </message>
    <message>
        <source>cannot write %1: it is a directory</source>
        <translation>kann %1 nicht schreiben: es ist ein Verzeichnis</translation>
    </message>
    <message>
        <source>cannot write %1: there is no folder %2</source>
        <translation>kann %1 nicht schreiben: es gibt keinen Ordner %2</translation>
    </message>
    <message>
        <source>Writes the file to standard output, or to FILE with -o: a regular file is replaced only once the whole file has arrived (keeping its permissions, but never a set-ID bit), a character device or FIFO is written into, a directory is refused, and so is a symbolic link unless --follow-symlinks is given. --base64 moves the bytes unchanged, which binary files need (devices of protocol version 1.2 and later).</source>
        <translation>Schreibt die Datei auf die Standardausgabe oder mit -o in DATEI: Eine normale Datei wird erst ersetzt, wenn die ganze Datei angekommen ist (mit ihren Rechten, aber nie mit einem Set-ID-Bit), in ein Zeichengerät oder eine FIFO wird geschrieben, ein Verzeichnis wird abgelehnt und ebenso ein symbolischer Link, außer mit --follow-symlinks. --base64 überträgt die Bytes unverändert, was Binärdateien brauchen (Geräte ab Protokollversion 1.2).</translation>
    </message>
    <message>
        <source>When FILE is a symbolic link, write to the file it points to (by default a link is refused: in a shared folder another user may have put it there).</source>
        <translation>Ist DATEI ein symbolischer Link, in die Datei schreiben, auf die er zeigt (sonst wird ein Link abgelehnt: in einem gemeinsamen Ordner kann ihn ein anderer Benutzer angelegt haben).</translation>
    </message>
    <message>
        <source>cannot write %1: it is a symbolic link (--follow-symlinks writes to the file it points to)</source>
        <translation>%1 kann nicht geschrieben werden: es ist ein symbolischer Link (--follow-symlinks schreibt in die Datei, auf die er zeigt)</translation>
    </message>
</context>
<context>
    <name>CImageItem</name>
    <message>
        <source>Not compatible</source>
        <translation>Nicht kompatibel</translation>
    </message>
    <message>
        <source>Already installed</source>
        <translation>Bereits installiert</translation>
    </message>
    <message>
        <source>Downgrade</source>
        <translation>Ältere Version</translation>
    </message>
</context>
<context>
    <name>CInfoCommand</name>
    <message>
        <source>Show the information a device reports about itself.</source>
        <translation>Die Angaben anzeigen, die ein Gerät über sich meldet.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
</context>
<context>
    <name>CListCommand</name>
    <message>
        <source>Find the devices on this computer&apos;s networks.</source>
        <translation>Die Geräte in den Netzwerken dieses Computers finden.</translation>
    </message>
    <message>
        <source>Search for N seconds (default %1).</source>
        <translation>N Sekunden lang suchen (Vorgabe %1).</translation>
    </message>
    <message>
        <source>Only devices whose identifier contains TEXT.</source>
        <translation>Nur Geräte, deren Kennung TEXT enthält.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>--seconds wants a number from 1 to 3600</source>
        <translation>--seconds erwartet eine Zahl zwischen 1 und 3600</translation>
    </message>
    <message>
        <source>devices in their bootloader cannot be heard: %1 (see nerovia-cli check)</source>
        <translation>Geräte im Bootloader sind nicht zu hören: %1 (siehe nerovia-cli check)</translation>
    </message>
    <message>
        <source>searching for %1 s ...</source>
        <translation>suche %1 s lang ...</translation>
    </message>
    <message>
        <source>no device found within %1 s</source>
        <translation>kein Gerät innerhalb von %1 s gefunden</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>KENNUNG</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>MODE</source>
        <translation>MODUS</translation>
    </message>
    <message>
        <source>ADDRESS</source>
        <translation>ADRESSE</translation>
    </message>
    <message>
        <source>BUILD</source>
        <translation>BUILD</translation>
    </message>
    <message>
        <source>BOARD</source>
        <translation>PLATINE</translation>
    </message>
    <message>
        <source>INTERFACE</source>
        <translation>SCHNITTSTELLE</translation>
    </message>
    <message>
        <source>reasons:</source>
        <translation>Gründe:</translation>
    </message>
    <message>
        <source>Searches for --seconds seconds, then prints each device once: identifier, name, mode (operational or bootloader), address, build, board and the host interface it answers on; a device in its bootloader with its reasons. A device that asks for a password shows &quot;locked&quot; as its build; one that does not answer within %1 s after the search is listed with the reason. Devices in their bootloader are only heard with the privilege to open the BOOTP port (see nerovia-cli check).</source>
        <translation>Sucht --seconds Sekunden lang und gibt dann jedes Gerät einmal aus: Kennung, Name, Modus (operational oder bootloader), Adresse, Build, Platine und die Schnittstelle des Computers, auf der es antwortet; ein Gerät im Bootloader mit seinen Gründen. Ein Gerät, das ein Kennwort verlangt, zeigt „locked“ als Build; eines, das innerhalb von %1 s nach der Suche nicht antwortet, wird mit dem Grund aufgeführt. Geräte im Bootloader sind nur mit der Berechtigung zu hören, den BOOTP-Port zu öffnen (siehe nerovia-cli check).</translation>
    </message>
    <message>
        <source>no answer to the information request</source>
        <translation>keine Antwort auf die Informationsanfrage</translation>
    </message>
    <message>
        <source>busy, not asked for its information</source>
        <translation>beschäftigt, nicht nach seinen Angaben gefragt</translation>
    </message>
    <message>
        <source>no answer to the information request within %1 s</source>
        <translation>keine Antwort auf die Informationsanfrage innerhalb von %1 s</translation>
    </message>
    <message>
        <source>not asked for its information: the time was up</source>
        <translation>nicht nach seinen Angaben gefragt: die Zeit war um</translation>
    </message>
    <message>
        <source>port %1 is up with a cable but has no IPv4 address: nothing is found on it until it has one (see nerovia-cli check)</source>
        <translation>Anschluss %1 ist mit Kabel eingeschaltet, hat aber keine IPv4-Adresse: dort wird nichts gefunden, bis er eine hat (siehe nerovia-cli check)</translation>
    </message>
</context>
<context>
    <name>CMyWizard</name>
    <message>
        <source>The Wizard has not finished upgrading your Nerovia. 

Are you sure you want to close the Wizard?</source>
        <translation>Der Assistent hat die Aktualisierung Ihres Nerovia noch nicht abgeschlossen. 

Möchten Sie den Assistenten wirklich schließen?</translation>
    </message>
    <message>
        <source>Expert</source>
        <translation>Experte</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t start up because the Internet Protocol was not found on your computer.
Please make sure you have installed the Internet Protocol (TCP/IP) on your computer and try again.</source>
        <translation>Der Assistent kann nicht starten, weil auf Ihrem Computer kein Internetprotokoll gefunden wurde.
Bitte stellen Sie sicher, dass das Internetprotokoll (TCP/IP) auf Ihrem Computer installiert ist, und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t start up because your computer doesn&apos;t have a valid IP address.
Please configure one and retry.

If you don&apos;t know which address to use, try IP address: 10.1.0.1 with subnet mask: 255.0.0.0.</source>
        <translation>Der Assistent kann nicht starten, weil Ihr Computer keine gültige IP-Adresse hat.
Bitte richten Sie eine ein und versuchen Sie es erneut.

Wenn Sie nicht wissen, welche Adresse Sie verwenden sollen, versuchen Sie die IP-Adresse 10.1.0.1 mit der Subnetzmaske 255.0.0.0.</translation>
    </message>
    <message>
        <source>Nerovia devices found</source>
        <translation>Gefundene Nerovia-Geräte</translation>
    </message>
    <message>
        <source>System software files</source>
        <translation>Systemsoftware-Dateien</translation>
    </message>
    <message>
        <source>License agreement</source>
        <translation>Lizenzvertrag</translation>
    </message>
    <message>
        <source>Upgrade settings</source>
        <translation>Einstellungen der Aktualisierung</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Angaben zum Gerät</translation>
    </message>
    <message>
        <source>Search progress</source>
        <translation>Fortschritt der Suche</translation>
    </message>
    <message>
        <source>Progress of the current task</source>
        <translation>Fortschritt des aktuellen Schritts</translation>
    </message>
    <message>
        <source>Total progress</source>
        <translation>Gesamtfortschritt</translation>
    </message>
    <message>
        <source>An earlier upgrade of %1 did not put its configuration back. The backup of %2 is kept in %3:
%4

Restore this configuration now?</source>
        <translation>Eine frühere Aktualisierung von %1 hat seine Konfiguration nicht zurückgespielt. Die Sicherung vom %2 liegt in %3:
%4

Diese Konfiguration jetzt wiederherstellen?</translation>
    </message>
    <message>
        <source>(no files)</source>
        <translation>(keine Dateien)</translation>
    </message>
    <message>
        <source>Progress of each device</source>
        <translation>Fortschritt jedes Geräts</translation>
    </message>
    <message>
        <source>Result of each device</source>
        <translation>Ergebnis jedes Geräts</translation>
    </message>
</context>
<context>
    <name>COutputFile</name>
    <message>
        <source>%1 is a directory</source>
        <translation>%1 ist ein Verzeichnis</translation>
    </message>
    <message>
        <source>%1 is neither a regular file, a character device nor a FIFO</source>
        <translation>%1 ist weder eine normale Datei noch ein zeichenorientiertes Gerät noch eine FIFO</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>kann %1 nicht schreiben: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link; --follow-symlinks writes to the file it points to</source>
        <translation>%1 ist ein symbolischer Link; --follow-symlinks schreibt in die Datei, auf die er zeigt</translation>
    </message>
</context>
<context>
    <name>CPageCompletion</name>
    <message>
        <source>Completing the Nerovia Upgrade Wizard</source>
        <translation>Fertigstellen des Nerovia-Upgrade-Assistenten</translation>
    </message>
    <message>
        <source>You have successfully completed the upgrade of your Nerovia.</source>
        <translation>Sie haben die Aktualisierung Ihres Nerovia erfolgreich abgeschlossen.</translation>
    </message>
    <message>
        <source>Your Nerovia:</source>
        <translation>Ihr Nerovia:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>&lt;dumy&gt;</source>
        <translation>&lt;dumy&gt;</translation>
    </message>
    <message>
        <source>Serial#:</source>
        <translation>Seriennr.:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Configuration:</source>
        <translation>Konfiguration:</translation>
    </message>
    <message>
        <source>To Close the Wizard, click Finish.</source>
        <translation>Klicken Sie auf „Fertig stellen“, um den Assistenten zu schließen.</translation>
    </message>
</context>
<context>
    <name>CPageCompletionImpl</name>
    <message>
        <source>Because your Nerovia was password protected, the Wizard was unable to restore/initialize your configuration.</source>
        <translation>Da Ihr Nerovia kennwortgeschützt war, konnte der Assistent Ihre Konfiguration nicht wiederherstellen bzw. initialisieren.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>Seriennr.</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Your Nerovia devices:</source>
        <translation>Ihre Nerovia-Geräte:</translation>
    </message>
</context>
<context>
    <name>CPageDevice</name>
    <message>
        <source>Detected device</source>
        <translation>Gefundenes Gerät</translation>
    </message>
    <message>
        <source>The Wizard detected the following Nerovia device.</source>
        <translation>Der Assistent hat das folgende Nerovia-Gerät gefunden.</translation>
    </message>
    <message>
        <source>The following device was found:</source>
        <translation>Folgendes Gerät wurde gefunden:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>&lt;name&gt;</source>
        <translation>&lt;name&gt;</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>&lt;serialNo&gt;</source>
        <translation>&lt;serialNo&gt;</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>IP-Adresse:</translation>
    </message>
    <message>
        <source>&lt;ipaddress&gt;</source>
        <translation>&lt;ipaddress&gt;</translation>
    </message>
    <message>
        <source>Board:</source>
        <translation>Platine:</translation>
    </message>
    <message>
        <source>&lt;board&gt;</source>
        <translation>&lt;board&gt;</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>&lt;version&gt;</source>
        <translation>&lt;version&gt;</translation>
    </message>
    <message>
        <source>Info:</source>
        <translation>Info:</translation>
    </message>
    <message>
        <source>&lt;config&gt;</source>
        <translation>&lt;config&gt;</translation>
    </message>
    <message>
        <source>To continue, click Next.</source>
        <translation>Klicken Sie auf „Weiter“, um fortzufahren.</translation>
    </message>
    <message>
        <source>The device runs its bootloader, so only limited information is available.</source>
        <translation>Das Gerät läuft im Bootloader, daher sind nur wenige Angaben verfügbar.</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Details</translation>
    </message>
</context>
<context>
    <name>CPageDeviceImpl</name>
    <message>
        <source>The device is password protected, not all information is shown.</source>
        <translation>Das Gerät ist kennwortgeschützt, es werden nicht alle Angaben angezeigt.</translation>
    </message>
    <message>
        <source>Password Protected</source>
        <translation>Kennwortgeschützt</translation>
    </message>
    <message>
        <source>Factory Defaults</source>
        <translation>Werkseinstellungen</translation>
    </message>
    <message>
        <source>The device runs its bootloader, so not all information is shown.</source>
        <translation>Das Gerät läuft im Bootloader, daher werden nicht alle Angaben angezeigt.</translation>
    </message>
    <message>
        <source>Port %1 has no IPv4 address of its own: the wizard gave it the temporary address %2 for this device, and removes it when it is done.</source>
        <translation>Anschluss %1 hat keine eigene IPv4-Adresse: Der Assistent hat ihm für dieses Gerät die vorübergehende Adresse %2 gegeben und entfernt sie, wenn er fertig ist.</translation>
    </message>
</context>
<context>
    <name>CPageDiscover</name>
    <message>
        <source>Nerovia Detection</source>
        <translation>Nerovia-Suche</translation>
    </message>
    <message>
        <source>The Wizard is searching for your Nerovia on the network.</source>
        <translation>Der Assistent sucht Ihr Nerovia im Netzwerk.</translation>
    </message>
    <message>
        <source>This detection process may take several seconds.</source>
        <translation>Die Suche kann einige Sekunden dauern.</translation>
    </message>
    <message>
        <source>Searching for device(s)...</source>
        <translation>Suche nach Gerät(en)...</translation>
    </message>
    <message>
        <source>Remark: Waiting for TCP/IP initialization</source>
        <translation>Hinweis: Warten auf die TCP/IP-Initialisierung</translation>
    </message>
</context>
<context>
    <name>CPageDiscoverImpl</name>
    <message>
        <source>Remark: Waiting for TCP/IP initialization</source>
        <translation>Hinweis: Warten auf die TCP/IP-Initialisierung</translation>
    </message>
    <message>
        <source>Port %1 has no IPv4 address: the wizard gave it the temporary address %2 while it works with the device there.</source>
        <translation>Anschluss %1 hat keine IPv4-Adresse: Der Assistent hat ihm die vorübergehende Adresse %2 gegeben, solange er mit dem Gerät dort arbeitet.</translation>
    </message>
    <message>
        <source>Port %1 has no IPv4 address, and no device is found on it: %2</source>
        <translation>Anschluss %1 hat keine IPv4-Adresse, und an ihm wird kein Gerät gefunden: %2</translation>
    </message>
</context>
<context>
    <name>CPageFailed</name>
    <message>
        <source>Software Upgrade</source>
        <translation>Software-Aktualisierung</translation>
    </message>
    <message>
        <source>&lt;dummy&gt;</source>
        <translation>&lt;dummy&gt;</translation>
    </message>
    <message>
        <source>To retry, go back or restart the Wizard.</source>
        <translation>Um es erneut zu versuchen, gehen Sie zurück oder starten Sie den Assistenten neu.</translation>
    </message>
    <message>
        <source>The Wizard was unable to upgrade your Nerovia device.
Following error occurred:</source>
        <translation>Der Assistent konnte Ihr Nerovia-Gerät nicht aktualisieren.
Folgender Fehler ist aufgetreten:</translation>
    </message>
</context>
<context>
    <name>CPageFailedImpl</name>
    <message>
        <source>Warnings and errors are written to the log %1.</source>
        <translation>Warnungen und Fehler stehen im Protokoll %1.</translation>
    </message>
    <message>
        <source>The full diagnostic log is %1.</source>
        <translation>Das vollständige Diagnoseprotokoll ist %1.</translation>
    </message>
    <message>
        <source>The new system software is installed on your Nerovia device, but your configuration has not been restored yet.</source>
        <translation>Die neue Systemsoftware ist auf Ihrem Nerovia-Gerät installiert, Ihre Konfiguration wurde aber noch nicht wiederhergestellt.</translation>
    </message>
    <message>
        <source>A copy of your configuration is kept in %1.</source>
        <translation>Eine Kopie Ihrer Konfiguration liegt in %1.</translation>
    </message>
    <message>
        <source>The Wizard upgraded your Nerovia device but could not restore its configuration.
Following error occurred:</source>
        <translation>Der Assistent hat Ihr Nerovia-Gerät aktualisiert, konnte aber seine Konfiguration nicht wiederherstellen.
Folgender Fehler ist aufgetreten:</translation>
    </message>
    <message>
        <source>The Wizard could not upgrade every Nerovia device.
The result of each device:</source>
        <translation>Der Assistent konnte nicht jedes Nerovia-Gerät aktualisieren.
Das Ergebnis jedes Geräts:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>Seriennr.</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message numerus="yes">
        <source>%n of %1 devices were upgraded.</source>
        <translation>
            <numerusform>%n von %1 Geräten wurde aktualisiert.</numerusform>
            <numerusform>%n von %1 Geräten wurden aktualisiert.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CPageLicense</name>
    <message>
        <source>Software License Agreement for Nerovia</source>
        <translation>Softwarelizenzvertrag für Nerovia</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
    <message>
        <source>Press the Page Down key to see the rest of the agreement.</source>
        <translation>Drücken Sie die Taste „Bild ab“, um den Rest des Vertrags zu sehen.</translation>
    </message>
    <message>
        <source>Do you accept all terms of the preceding License Agreement? If you choose No, the setup will close. To run the Nerovia Upgrade Wizard, you must accept this agreement.</source>
        <translation>Nehmen Sie alle Bedingungen des vorstehenden Lizenzvertrags an? Wenn Sie „Nein“ wählen, wird das Programm beendet. Um den Nerovia-Upgrade-Assistenten auszuführen, müssen Sie diesen Vertrag annehmen.</translation>
    </message>
</context>
<context>
    <name>CPageNotFound</name>
    <message>
        <source>Detected device(s)</source>
        <translation>Gefundene Geräte</translation>
    </message>
    <message>
        <source>The Wizard detected the following Nerovia device(s).</source>
        <translation>Der Assistent hat die folgenden Nerovia-Geräte gefunden.</translation>
    </message>
    <message>
        <source>The Wizard did not find any Nerovia device on your network.</source>
        <translation>Der Assistent hat in Ihrem Netzwerk kein Nerovia-Gerät gefunden.</translation>
    </message>
    <message>
        <source>Please check the following:</source>
        <translation>Bitte prüfen Sie Folgendes:</translation>
    </message>
    <message>
        <source>That your device is correctly connected via the Ethernet cable.</source>
        <translation>Ob Ihr Gerät richtig über das Ethernet-Kabel angeschlossen ist.</translation>
    </message>
    <message>
        <source>That your computer is directly connected to the device, i.e. check that no router or firewall is placed between your computer and the Nerovia. If any personal firewall software is running on your computer, please deactivate it during this upgrade.</source>
        <translation>Ob Ihr Computer direkt mit dem Gerät verbunden ist, d. h. ob sich kein Router und keine Firewall zwischen Ihrem Computer und dem Nerovia befindet. Falls auf Ihrem Computer eine Personal Firewall läuft, schalten Sie sie bitte während dieser Aktualisierung ab.</translation>
    </message>
    <message>
        <source>That the device is powered on and fully initialized. That your DSL line is connected correctly.</source>
        <translation>Ob das Gerät eingeschaltet und vollständig hochgefahren ist. Ob Ihre DSL-Leitung richtig angeschlossen ist.</translation>
    </message>
    <message>
        <source>That you have the Internet Protocol (TCP/IP) installed on your computer and that it is configured with a valid IP address.</source>
        <translation>Ob das Internetprotokoll (TCP/IP) auf Ihrem Computer installiert und mit einer gültigen IP-Adresse eingerichtet ist.</translation>
    </message>
    <message>
        <source>1.</source>
        <translation>1.</translation>
    </message>
    <message>
        <source>2.</source>
        <translation>2.</translation>
    </message>
    <message>
        <source>3.</source>
        <translation>3.</translation>
    </message>
    <message>
        <source>4.</source>
        <translation>4.</translation>
    </message>
    <message>
        <source>To retry, go back.</source>
        <translation>Um es erneut zu versuchen, gehen Sie zurück.</translation>
    </message>
</context>
<context>
    <name>CPageOverview</name>
    <message>
        <source>Start Upgrade</source>
        <translation>Aktualisierung starten</translation>
    </message>
    <message>
        <source>Review settings before upgrading the software of your Nerovia.</source>
        <translation>Prüfen Sie die Einstellungen, bevor die Software Ihres Nerovia aktualisiert wird.</translation>
    </message>
    <message>
        <source>Settings:</source>
        <translation>Einstellungen:</translation>
    </message>
    <message>
        <source>Yes, I am sure.</source>
        <translation>Ja, ich bin sicher.</translation>
    </message>
</context>
<context>
    <name>CPageOverviewImpl</name>
    <message>
        <source>The Wizard has enough information to upgrade the firmware of your Nerovia. </source>
        <translation>Der Assistent hat genügend Angaben, um die Firmware Ihres Nerovia zu aktualisieren. </translation>
    </message>
    <message>
        <source>If you want to review or change settings, go back. If you are satisfied with the settings, select &quot;Yes, I am sure&quot; and continue to start the upgrade.</source>
        <translation>Wenn Sie Einstellungen prüfen oder ändern möchten, gehen Sie zurück. Wenn Sie mit den Einstellungen zufrieden sind, wählen Sie „Ja, ich bin sicher.“ und fahren Sie fort, um die Aktualisierung zu starten.</translation>
    </message>
    <message>
        <source>If you want to review or change settings, go back. If you are satisfied with the settings, continue to start the upgrade.</source>
        <translation>Wenn Sie Einstellungen prüfen oder ändern möchten, gehen Sie zurück. Wenn Sie mit den Einstellungen zufrieden sind, fahren Sie fort, um die Aktualisierung zu starten.</translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation>Gerätename:</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source> - Configuration: </source>
        <translation> – Konfiguration: </translation>
    </message>
    <message>
        <source>Your device does not support upgrade over USB. Please reconnect it via the Ethernet connection and retry.</source>
        <translation>Ihr Gerät unterstützt keine Aktualisierung über USB. Bitte schließen Sie es über Ethernet an und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The Wizard detected a problem!</source>
        <translation>Der Assistent hat ein Problem festgestellt!</translation>
    </message>
    <message>
        <source>Your device&apos;s firmware is up to date, no upgrade is required.</source>
        <translation>Die Firmware Ihres Geräts ist aktuell, eine Aktualisierung ist nicht nötig.</translation>
    </message>
    <message>
        <source>Upgrade to:</source>
        <translation>Aktualisieren auf:</translation>
    </message>
    <message>
        <source>  - Configuration: </source>
        <translation>  – Konfiguration: </translation>
    </message>
    <message>
        <source>The current configuration might not be compatible&lt;br&gt; with your new firmware, continue at your own risk!</source>
        <translation>Die aktuelle Konfiguration ist möglicherweise nicht mit&lt;br&gt; Ihrer neuen Firmware verträglich, Fortfahren auf eigene Gefahr!</translation>
    </message>
    <message>
        <source>The current configuration will be preserved.</source>
        <translation>Die aktuelle Konfiguration bleibt erhalten.</translation>
    </message>
    <message>
        <source>Any previous configuration will be lost.</source>
        <translation>Jede bisherige Konfiguration geht verloren.</translation>
    </message>
    <message>
        <source>Devices:</source>
        <translation>Geräte:</translation>
    </message>
    <message>
        <source>%1, upgraded at the same time</source>
        <translation>%1, gleichzeitig aktualisiert</translation>
    </message>
</context>
<context>
    <name>CPageSelectDevice</name>
    <message>
        <source>Detected devices</source>
        <translation>Gefundene Geräte</translation>
    </message>
    <message>
        <source>The Wizard detected the following Nerovia devices.</source>
        <translation>Der Assistent hat die folgenden Nerovia-Geräte gefunden.</translation>
    </message>
    <message>
        <source>Select a Nerovia device and continue.</source>
        <translation>Wählen Sie ein Nerovia-Gerät aus und fahren Sie fort.</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Current:</source>
        <translation>Aktuell:</translation>
    </message>
    <message>
        <source>&lt;dummy&gt;</source>
        <translation>&lt;dummy&gt;</translation>
    </message>
    <message>
        <source>Last Configured:</source>
        <translation>Zuletzt konfiguriert:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>Seriennr.</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Platine</translation>
    </message>
    <message>
        <source>Device &amp;Details</source>
        <translation>Geräte&amp;details</translation>
    </message>
</context>
<context>
    <name>CPageSelectDeviceImpl</name>
    <message>
        <source>n/a</source>
        <translation>k. A.</translation>
    </message>
    <message>
        <source>Password Protected</source>
        <translation>Kennwortgeschützt</translation>
    </message>
    <message>
        <source>Password Protected.</source>
        <translation>Kennwortgeschützt.</translation>
    </message>
    <message>
        <source>Factory Defaults</source>
        <translation>Werkseinstellungen</translation>
    </message>
    <message>
        <source>The device runs its bootloader.</source>
        <translation>Das Gerät läuft im Bootloader.</translation>
    </message>
</context>
<context>
    <name>CPageSelectImage</name>
    <message>
        <source>Software Image</source>
        <translation>Software-Abbild</translation>
    </message>
    <message>
        <source>Specify which system software you want to transfer to the Nerovia.</source>
        <translation>Geben Sie an, welche Systemsoftware auf das Nerovia übertragen werden soll.</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Gerät:</translation>
    </message>
    <message>
        <source>Select the system software and continue.</source>
        <translation>Wählen Sie die Systemsoftware aus und fahren Sie fort.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Platine</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Config</source>
        <translation>Konfig.</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Remark</source>
        <translation>Hinweis</translation>
    </message>
    <message>
        <source>There are no system software files found for your device.
If you want to specify another file, click Have Disk.</source>
        <translation>Für Ihr Gerät wurden keine Systemsoftware-Dateien gefunden.
Eine andere Datei wählen Sie mit „Datenträger“.</translation>
    </message>
    <message>
        <source>Have &amp;Disk...</source>
        <translation>&amp;Datenträger...</translation>
    </message>
</context>
<context>
    <name>CPageSelectImageImpl</name>
    <message>
        <source>File From Disk</source>
        <translation>Datei vom Datenträger</translation>
    </message>
    <message>
        <source>Browse for the appropriate system software file and click OK.</source>
        <translation>Wählen Sie die passende Systemsoftware-Datei aus und klicken Sie auf „OK“.</translation>
    </message>
    <message>
        <source>Copy system software file from:</source>
        <translation>Systemsoftware-Datei kopieren von:</translation>
    </message>
    <message>
        <source>System software files (*.%1);;All files (*.*)</source>
        <translation>Systemsoftware-Dateien (*.%1);;Alle Dateien (*.*)</translation>
    </message>
    <message>
        <source>No system software file was found at &quot;%1&quot;.
If you want to specify another file, click Have Disk.</source>
        <translation>Unter „%1“ wurde keine Systemsoftware-Datei gefunden.
Eine andere Datei wählen Sie mit „Datenträger“.</translation>
    </message>
    <message>
        <source>A full path name length longer than 128 characters is not allowed.
Please select a valid file/path.</source>
        <translation>Ein vollständiger Pfadname mit mehr als 128 Zeichen ist nicht zulässig.
Bitte wählen Sie eine gültige Datei bzw. einen gültigen Pfad.</translation>
    </message>
</context>
<context>
    <name>CPageUpgrade</name>
    <message>
        <source>Software Upgrade</source>
        <translation>Software-Aktualisierung</translation>
    </message>
    <message>
        <source>Please wait while the Wizard completes the following actions.</source>
        <translation>Bitte warten Sie, während der Assistent die folgenden Schritte ausführt.</translation>
    </message>
    <message>
        <source>Nerovia upgrade progress (this may take some minutes):</source>
        <translation>Fortschritt der Nerovia-Aktualisierung (das kann einige Minuten dauern):</translation>
    </message>
    <message>
        <source>The device is being detected.</source>
        <translation>Das Gerät wird gesucht.</translation>
    </message>
    <message>
        <source>A backup of your current configuration is being made.</source>
        <translation>Ihre aktuelle Konfiguration wird gesichert.</translation>
    </message>
    <message>
        <source>The device is starting upgrade mode.</source>
        <translation>Das Gerät startet den Aktualisierungsmodus.</translation>
    </message>
    <message>
        <source>The new system software is being transferred.</source>
        <translation>Die neue Systemsoftware wird übertragen.</translation>
    </message>
    <message>
        <source>The new system software is being installed on the device.</source>
        <translation>Die neue Systemsoftware wird auf dem Gerät installiert.</translation>
    </message>
    <message>
        <source>Task:</source>
        <translation>Schritt:</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Gesamt:</translation>
    </message>
    <message>
        <source>Your current configuration is being restored.</source>
        <translation>Ihre aktuelle Konfiguration wird wiederhergestellt.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>Seriennr.</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Schritt</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
</context>
<context>
    <name>CPageUpgradeImpl</name>
    <message>
        <source>The operational mode is being initialized.</source>
        <translation>Der Betriebsmodus wird initialisiert.</translation>
    </message>
    <message>
        <source>The password has changed, please enter the new user name and password.</source>
        <translation>Das Kennwort wurde geändert, bitte geben Sie den neuen Benutzernamen und das neue Kennwort ein.</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>nicht begonnen</translation>
    </message>
    <message>
        <source>in progress</source>
        <translation>läuft</translation>
    </message>
    <message>
        <source>done</source>
        <translation>erledigt</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>Wartet</translation>
    </message>
    <message>
        <source>Progress of %1</source>
        <translation>Fortschritt von %1</translation>
    </message>
    <message>
        <source>Looking for the device</source>
        <translation>Gerät wird gesucht</translation>
    </message>
    <message>
        <source>Reading its information</source>
        <translation>Informationen werden gelesen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Detecting the device</source>
        <translation>Gerät wird erkannt</translation>
    </message>
    <message>
        <source>Backing up the configuration</source>
        <translation>Konfiguration wird gesichert</translation>
    </message>
    <message>
        <source>Starting upgrade mode</source>
        <translation>Upgrade-Modus wird gestartet</translation>
    </message>
    <message>
        <source>Transferring the software</source>
        <translation>Software wird übertragen</translation>
    </message>
    <message>
        <source>Installing the software</source>
        <translation>Software wird installiert</translation>
    </message>
    <message>
        <source>Restoring the configuration</source>
        <translation>Konfiguration wird wiederhergestellt</translation>
    </message>
    <message>
        <source>Left as it is: the system software is not built for its board %1.</source>
        <translation>Unverändert gelassen: Die Systemsoftware ist nicht für seine Platine %1 gebaut.</translation>
    </message>
    <message>
        <source>Left as it is: it runs version %1 already.</source>
        <translation>Unverändert gelassen: Es läuft bereits mit Version %1.</translation>
    </message>
    <message>
        <source>Left as it is: the system software is older than its version %1.</source>
        <translation>Unverändert gelassen: Die Systemsoftware ist älter als seine Version %1.</translation>
    </message>
    <message>
        <source>Left as it is: its bootloader cannot take an upgrade over USB; connect it by Ethernet.</source>
        <translation>Unverändert gelassen: Sein Bootloader kann kein Upgrade über USB annehmen; schließen Sie es über Ethernet an.</translation>
    </message>
    <message>
        <source>Upgraded.</source>
        <translation>Aktualisiert.</translation>
    </message>
    <message>
        <source>Upgraded to %1.</source>
        <translation>Auf %1 aktualisiert.</translation>
    </message>
    <message>
        <source>The device did not answer.</source>
        <translation>Das Gerät hat nicht geantwortet.</translation>
    </message>
    <message>
        <source>The device runs its bootloader.</source>
        <translation>Das Gerät läuft in seinem Bootloader.</translation>
    </message>
    <message>
        <source>The device refused the user name and password.</source>
        <translation>Das Gerät hat Benutzername und Kennwort abgelehnt.</translation>
    </message>
    <message>
        <source>Its information could not be read: %1</source>
        <translation>Seine Informationen konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The upgrade could not start.</source>
        <translation>Die Aktualisierung konnte nicht starten.</translation>
    </message>
    <message>
        <source>Bootloaders cannot be listened for: %1</source>
        <translation>Bootloader können nicht abgehört werden: %1</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Abgebrochen.</translation>
    </message>
    <message>
        <source>Upgraded to %1, but its configuration could not be restored: the device is password protected.</source>
        <translation>Auf %1 aktualisiert, aber seine Konfiguration konnte nicht wiederhergestellt werden: Das Gerät ist kennwortgeschützt.</translation>
    </message>
    <message>
        <source>The new system software is installed, but the configuration has not been restored: %1</source>
        <translation>Die neue Systemsoftware ist installiert, aber die Konfiguration wurde nicht wiederhergestellt: %1</translation>
    </message>
    <message>
        <source>A copy of its configuration is kept in %1.</source>
        <translation>Eine Kopie seiner Konfiguration liegt in %1.</translation>
    </message>
    <message>
        <source>Left as it is: its bootloader cannot be answered on its network interface: %1</source>
        <translation>Unverändert gelassen: seinem Bootloader kann an seiner Netzwerkschnittstelle nicht geantwortet werden: %1</translation>
    </message>
</context>
<context>
    <name>CPageWelcome</name>
    <message>
        <source>Welcome to the Nerovia Upgrade Wizard</source>
        <translation>Willkommen beim Nerovia-Upgrade-Assistenten</translation>
    </message>
    <message>
        <source>This wizard will guide you through the software upgrade of the Nerovia.</source>
        <translation>Dieser Assistent führt Sie durch die Software-Aktualisierung des Nerovia.</translation>
    </message>
    <message>
        <source>To continue, click Next.</source>
        <translation>Klicken Sie auf „Weiter“, um fortzufahren.</translation>
    </message>
</context>
<context>
    <name>CPageWelcomeImpl</name>
    <message>
        <source>Prerelease: R</source>
        <translation>Vorabversion: R</translation>
    </message>
</context>
<context>
    <name>CPasswordSource</name>
    <message>
        <source>the password file %1 is readable by other users (chmod 600 it)</source>
        <translation>die Kennwortdatei %1 ist für andere Benutzer lesbar (chmod 600 darauf anwenden)</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>kann %1 nicht lesen: %2</translation>
    </message>
    <message>
        <source>the password is too long</source>
        <translation>das Kennwort ist zu lang</translation>
    </message>
    <message>
        <source>nothing arrived within %1 s</source>
        <translation>innerhalb von %1 s ist nichts angekommen</translation>
    </message>
</context>
<context>
    <name>CPortAccess</name>
    <message>
        <source>this program holds the privileges itself (it runs as root)</source>
        <translation>dieses Programm hat die Rechte selbst (es läuft als root)</translation>
    </message>
    <message>
        <source>through the socket helper, as a member of the group %1</source>
        <translation>über das Socket-Hilfsprogramm, als Mitglied der Gruppe %1</translation>
    </message>
    <message>
        <source>through the socket helper, which the desktop&apos;s authorization (polkit) lets this session start</source>
        <translation>über das Socket-Hilfsprogramm, das die Berechtigungsverwaltung des Desktops (polkit) dieser Sitzung zu starten erlaubt</translation>
    </message>
    <message>
        <source>temporary addresses for ports without one: %1</source>
        <translation>vorübergehende Adressen für Anschlüsse ohne Adresse: %1</translation>
    </message>
</context>
<context>
    <name>CPutCommand</name>
    <message>
        <source>Upload a file to a device.</source>
        <translation>Eine Datei auf ein Gerät hochladen.</translation>
    </message>
    <message>
        <source>FILE &quot;-&quot; reads standard input. The device stores it under NAME (default: the file&apos;s own name). --base64 moves the bytes unchanged, which binary files need (devices of protocol version 1.2 and later).</source>
        <translation>FILE „-“ liest die Standardeingabe. Das Gerät speichert die Datei unter NAME (Vorgabe: ihr eigener Name). --base64 überträgt die Bytes unverändert, was Binärdateien brauchen (Geräte ab Protokollversion 1.2).</translation>
    </message>
    <message>
        <source>Name of the file on the device.</source>
        <translation>Name der Datei auf dem Gerät.</translation>
    </message>
    <message>
        <source>Transfer the file Base64-encoded (binary files).</source>
        <translation>Die Datei Base64-kodiert übertragen (Binärdateien).</translation>
    </message>
    <message>
        <source>the FILE to upload is missing</source>
        <translation>die hochzuladende FILE fehlt</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>--name is needed for standard input</source>
        <translation>für die Standardeingabe ist --name nötig</translation>
    </message>
    <message>
        <source>the device file name must be printable ASCII</source>
        <translation>der Dateiname auf dem Gerät muss aus druckbaren ASCII-Zeichen bestehen</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>kann %1 nicht lesen: %2</translation>
    </message>
    <message>
        <source>%1 holds binary data; upload it with --base64</source>
        <translation>%1 enthält Binärdaten; mit --base64 hochladen</translation>
    </message>
    <message>
        <source>%1 speaks protocol version %2.%3; --base64 needs 1.2</source>
        <translation>%1 spricht Protokollversion %2.%3; --base64 braucht 1.2</translation>
    </message>
    <message>
        <source>uploading %1 as %2 ...</source>
        <translation>lade %1 als %2 hoch ...</translation>
    </message>
    <message>
        <source>%1 bytes uploaded as %2</source>
        <translation>%1 Bytes als %2 hochgeladen</translation>
    </message>
</context>
<context>
    <name>CRecoverCommand</name>
    <message>
        <source>Bring a device that is stuck in its bootloader back to life.</source>
        <translation>Ein im Bootloader hängendes Gerät wieder zum Leben erwecken.</translation>
    </message>
    <message>
        <source>Wait at most SECONDS for the device&apos;s bootloader to be heard (default %1).</source>
        <translation>Höchstens SECONDS Sekunden auf den Bootloader des Geräts warten (Vorgabe %1).</translation>
    </message>
    <message>
        <source>Wait at most SECONDS for the device to come back after the transfer (default: from the image size).</source>
        <translation>Höchstens SECONDS Sekunden warten, bis das Gerät nach der Übertragung zurückkommt (Vorgabe: nach der Größe des Abbilds).</translation>
    </message>
    <message>
        <source>Serve the image even when it is not meant for the device&apos;s board.</source>
        <translation>Das Abbild auch dann liefern, wenn es nicht für die Platine des Geräts bestimmt ist.</translation>
    </message>
    <message>
        <source>User name for reading the new build afterwards.</source>
        <translation>Benutzername, um danach den neuen Build zu lesen.</translation>
    </message>
    <message>
        <source>Password for reading the new build afterwards, from FILE (or NEROVIA_PASSWORD).</source>
        <translation>Kennwort, um danach den neuen Build zu lesen, aus FILE (oder NEROVIA_PASSWORD).</translation>
    </message>
    <message>
        <source>recover needs ID and IMAGE</source>
        <translation>recover braucht ID und IMAGE</translation>
    </message>
    <message>
        <source>--timeout wants a number of seconds from 1 to 3600</source>
        <translation>--timeout erwartet eine Zahl von Sekunden zwischen 1 und 3600</translation>
    </message>
    <message>
        <source>--wait wants a number of seconds from 1 to 3600</source>
        <translation>--wait erwartet eine Zahl von Sekunden zwischen 1 und 3600</translation>
    </message>
    <message>
        <source>cannot use %1: %2</source>
        <translation>kann %1 nicht verwenden: %2</translation>
    </message>
    <message>
        <source>waiting for the bootloader of %1 ...</source>
        <translation>warte auf den Bootloader von %1 ...</translation>
    </message>
    <message>
        <source>cannot listen for bootloaders: %1 (see nerovia-cli check)</source>
        <translation>kann nicht auf Bootloader lauschen: %1 (siehe nerovia-cli check)</translation>
    </message>
    <message>
        <source>no bootloader of %1 heard within %2 s (is it connected and in its bootloader? see nerovia-cli list)</source>
        <translation>kein Bootloader von %1 innerhalb von %2 s gehört (ist es angeschlossen und im Bootloader? siehe nerovia-cli list)</translation>
    </message>
    <message>
        <source>found %1 (board %2, build %3) on %4</source>
        <translation>%1 gefunden (Platine %2, Build %3) auf %4</translation>
    </message>
    <message>
        <source>%1 is not compatible with %2: the image is for board %3, the device is a %4 (--force serves it anyway)</source>
        <translation>%1 passt nicht zu %2: das Abbild ist für die Platine %3, das Gerät ist ein %4 (--force liefert es trotzdem)</translation>
    </message>
    <message>
        <source>serving an image for board %1 to a %2</source>
        <translation>liefere ein Abbild für die Platine %1 an ein %2</translation>
    </message>
    <message>
        <source>the download could not start</source>
        <translation>die Übertragung konnte nicht starten</translation>
    </message>
    <message>
        <source>waiting for %1 to ask for an address ...</source>
        <translation>warte, bis %1 nach einer Adresse fragt ...</translation>
    </message>
    <message>
        <source>%1 gets the address %2</source>
        <translation>%1 erhält die Adresse %2</translation>
    </message>
    <message>
        <source>transfer</source>
        <translation>Übertragung</translation>
    </message>
    <message>
        <source>image transferred; waiting up to %1 s for %2 to start it ...</source>
        <translation>Abbild übertragen; warte bis zu %1 s, bis %2 es startet ...</translation>
    </message>
    <message>
        <source>%1 is back in operational mode (its build cannot be read without its password)</source>
        <translation>%1 ist wieder im Betriebsmodus (sein Build ist ohne sein Kennwort nicht lesbar)</translation>
    </message>
    <message>
        <source>%1 is back in operational mode with build %2</source>
        <translation>%1 ist wieder im Betriebsmodus mit Build %2</translation>
    </message>
    <message>
        <source>%1 runs build %2, not the image&apos;s %3</source>
        <translation>%1 führt Build %2 aus, nicht %3 aus dem Abbild</translation>
    </message>
    <message>
        <source>The device is attached by USB: VENDOR:PRODUCT,INTERFACE,IN,OUT names the USB device, its interface and its bulk endpoints (for example 1a2b:3c4d,0,0x81,0x02).</source>
        <translation>Das Gerät hängt an USB: VENDOR:PRODUCT,INTERFACE,IN,OUT nennt das USB-Gerät, seine Schnittstelle und seine Bulk-Endpunkte (zum Beispiel 1a2b:3c4d,0,0x81,0x02).</translation>
    </message>
    <message>
        <source>The device&apos;s USB link is a frame socket at PATH (PATH0 to PATH9 are tried when PATH is none), as nerovia-devsim --usb-socket offers.</source>
        <translation>Die USB-Verbindung des Geräts ist ein Frame-Socket unter PATH (PATH0 bis PATH9 werden versucht, wenn PATH keiner ist), wie ihn nerovia-devsim --usb-socket anbietet.</translation>
    </message>
    <message>
        <source>--usb and --usb-socket exclude each other</source>
        <translation>--usb und --usb-socket schließen einander aus</translation>
    </message>
    <message>
        <source>--usb wants VENDOR:PRODUCT,INTERFACE,IN,OUT, for example 1a2b:3c4d,0,0x81,0x02</source>
        <translation>--usb erwartet VENDOR:PRODUCT,INTERFACE,IN,OUT, zum Beispiel 1a2b:3c4d,0,0x81,0x02</translation>
    </message>
    <message>
        <source>%1 runs its operational software, not its bootloader; recover serves devices in their bootloader (upgrade it with nerovia-cli upgrade %1 %2)</source>
        <translation>%1 führt seine Betriebssoftware aus, nicht seinen Bootloader; recover bedient Geräte im Bootloader (aktualisieren Sie es mit nerovia-cli upgrade %1 %2)</translation>
    </message>
    <message>
        <source>Finds the device in its bootloader, checks that IMAGE fits it, gives the device a free address (BOOTP) and serves it the image (TFTP), waits until it runs its operational software again and reports the build it runs. Needs the privilege to open ports 67 and 69 (see nerovia-cli check). Progress is a bar on a terminal, plain lines otherwise and JSON lines with --json. With --parallel N up to N devices are recovered at once; several devices end with a summary and the exit code 0 when all came back, 4 when some did not and 5 when none could start.</source>
        <translation>Findet das Gerät in seinem Bootloader, prüft, ob IMAGE zu ihm passt, gibt dem Gerät eine freie Adresse (BOOTP) und liefert ihm das Image (TFTP), wartet, bis es wieder seine Betriebssoftware ausführt, und meldet den Build, den es ausführt. Braucht das Recht, die Ports 67 und 69 zu öffnen (siehe nerovia-cli check). Der Fortschritt ist ein Balken auf einem Terminal, sonst einfache Zeilen und mit --json JSON-Zeilen. Mit --parallel N werden bis zu N Geräte gleichzeitig wiederhergestellt; mehrere Geräte enden mit einer Zusammenfassung und dem Exit-Code 0, wenn alle zurückkamen, 4, wenn einige nicht zurückkamen, und 5, wenn keines beginnen konnte.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>bootloaders not heard</source>
        <translation>Bootloader nicht gehört</translation>
    </message>
    <message>
        <source>runs its software</source>
        <translation>führt seine Software aus</translation>
    </message>
    <message>
        <source>; bootloaders are not heard everywhere: %1 (see nerovia-cli check)</source>
        <translation>; Bootloader werden nicht überall gehört: %1 (siehe nerovia-cli check)</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <source>bootloader cannot be answered</source>
        <translation>Bootloader kann nicht beantwortet werden</translation>
    </message>
    <message>
        <source>image for another board</source>
        <translation>Image für eine andere Platine</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>nicht begonnen</translation>
    </message>
    <message>
        <source>back in its bootloader</source>
        <translation>wieder im Bootloader</translation>
    </message>
    <message>
        <source>failed in step &quot;%1&quot;</source>
        <translation>im Schritt „%1“ fehlgeschlagen</translation>
    </message>
    <message>
        <source>recovered</source>
        <translation>wiederhergestellt</translation>
    </message>
    <message>
        <source>runs build %1</source>
        <translation>führt Build %1 aus</translation>
    </message>
</context>
<context>
    <name>CSocketHelper</name>
    <message>
        <source>only members of the group %1 may open ports 67 and 69 and send ICMP probes; join it with: sudo usermod -aG %1 %2 (then log in again)</source>
        <translation>nur Mitglieder der Gruppe %1 dürfen die Ports 67 und 69 öffnen und ICMP-Proben senden; treten Sie ihr bei mit: sudo usermod -aG %1 %2 (danach neu anmelden)</translation>
    </message>
    <message>
        <source>the socket helper %1 lacks its capabilities; %2</source>
        <translation>dem Socket-Hilfsprogramm %1 fehlen seine Capabilities; %2</translation>
    </message>
    <message>
        <source>the socket helper could not open the socket: %1</source>
        <translation>das Socket-Hilfsprogramm konnte den Socket nicht öffnen: %1</translation>
    </message>
    <message>
        <source>the socket helper refused the request: %1</source>
        <translation>das Socket-Hilfsprogramm hat die Anfrage abgelehnt: %1</translation>
    </message>
    <message>
        <source>the socket helper %1 did not answer (%2)</source>
        <translation>das Socket-Hilfsprogramm %1 hat nicht geantwortet (%2)</translation>
    </message>
    <message>
        <source>the socket helper %1 is missing; install the program (sudo cmake --install build sets the helper up) and join the group %2: sudo usermod -aG %2 %3 (then log in again); or run it as root</source>
        <translation>das Socket-Hilfsprogramm %1 fehlt; installieren Sie das Programm (sudo cmake --install build richtet das Hilfsprogramm ein) und treten Sie der Gruppe %2 bei: sudo usermod -aG %2 %3 (danach neu anmelden); oder führen Sie es als root aus</translation>
    </message>
    <message>
        <source>as root: scripts/setup-privileges.sh PREFIX (or: chown root:%1 %2; chmod 0750 %2; setcap cap_net_bind_service,cap_net_admin,cap_net_raw+ep %2)</source>
        <translation>als root: scripts/setup-privileges.sh PRÄFIX (oder: chown root:%1 %2; chmod 0750 %2; setcap cap_net_bind_service,cap_net_admin,cap_net_raw+ep %2)</translation>
    </message>
    <message>
        <source>; at the computer itself, a desktop session may start the socket helper without the group (polkit)</source>
        <translation>; direkt am Computer darf eine Desktop-Sitzung das Socket-Hilfsprogramm auch ohne die Gruppe starten (polkit)</translation>
    </message>
</context>
<context>
    <name>CStartup</name>
    <message>
        <source>Failed to load/parse configuration: <byte value="xd"/>
Problem: %1, line: %2<byte value="xd"/>
<byte value="xd"/>
The configuration file is ignored!</source>
        <translation>Die Konfiguration konnte nicht geladen oder gelesen werden: <byte value="xd"/>
Problem: %1, Zeile: %2<byte value="xd"/>
<byte value="xd"/>
Die Konfigurationsdatei wird nicht beachtet!</translation>
    </message>
    <message>
        <source>Nerovia Upgrade Wizard</source>
        <translation>Nerovia-Upgrade-Assistent</translation>
    </message>
</context>
<context>
    <name>CStartupProgress</name>
    <message>
        <source>flashing</source>
        <translation>Schreiben in den Flash-Speicher</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>CUdpPortUsers</name>
    <message>
        <source>a program of user %1</source>
        <translation>ein Programm des Benutzers %1</translation>
    </message>
</context>
<context>
    <name>CUpgradeCommand</name>
    <message>
        <source>Reads the configuration files that an upgrade saves and writes them, with a manifest, into a new folder DIR/ID/TIME/ (DIR defaults to %1). Prints the folder.</source>
        <translation>Liest die Konfigurationsdateien, die eine Aktualisierung sichert, und schreibt sie mit einem Verzeichnis der Dateien in einen neuen Ordner DIR/ID/TIME/ (DIR ist standardmäßig %1). Gibt den Ordner aus.</translation>
    </message>
    <message>
        <source>Uploads the files of the backup folder DIR (default: the newest backup of ID below %1 that an upgrade left unrestored), loads the configuration and marks the backup restored.</source>
        <translation>Lädt die Dateien des Sicherungsordners DIR hoch (Vorgabe: die neueste Sicherung von ID unterhalb von %1, die eine Aktualisierung nicht wiederhergestellt hat), lädt die Konfiguration und markiert die Sicherung als wiederhergestellt.</translation>
    </message>
    <message>
        <source>Does what the wizard does, device after device: finds each device, saves its configuration files below %1, sends it into its bootloader, serves IMAGE, waits for the new software and puts the configuration and the languages back. A configuration that could not go back stays there for &quot;nerovia-cli restore&quot;. Needs ports 67 and 69 and ICMP probes, as recover does.</source>
        <translation>Tut, was der Assistent tut, Gerät für Gerät: findet jedes Gerät, sichert seine Konfigurationsdateien unterhalb von %1, schickt es in seinen Bootloader, liefert IMAGE, wartet auf die neue Software und spielt Konfiguration und Sprachen zurück. Eine Konfiguration, die nicht zurückgespielt werden konnte, bleibt dort für „nerovia-cli restore“. Braucht wie recover die Ports 67 und 69 und ICMP-Proben.</translation>
    </message>
    <message>
        <source>Read no configuration from the device and restore none.</source>
        <translation>Keine Konfiguration vom Gerät lesen und keine wiederherstellen.</translation>
    </message>
    <message>
        <source>User name for the devices (default: none).</source>
        <translation>Benutzername für die Geräte (Vorgabe: keiner).</translation>
    </message>
    <message>
        <source>Read the device password from the first line of FILE (&quot;-&quot;: standard input). Otherwise NEROVIA_PASSWORD is used, or it is asked for on the terminal.</source>
        <translation>Das Kennwort des Geräts aus der ersten Zeile von FILE lesen („-“: Standardeingabe). Sonst wird NEROVIA_PASSWORD verwendet oder es wird am Terminal abgefragt.</translation>
    </message>
    <message>
        <source>Look for each device for at most SECONDS (default %1).</source>
        <translation>Höchstens SECONDS Sekunden nach jedem Gerät suchen (Vorgabe %1).</translation>
    </message>
    <message>
        <source>the device identifier ID is missing</source>
        <translation>die Gerätekennung ID fehlt</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>unerwartetes Argument „%1“</translation>
    </message>
    <message>
        <source>upgrade needs at least one ID and the IMAGE</source>
        <translation>upgrade braucht mindestens eine ID und das IMAGE</translation>
    </message>
    <message>
        <source>--timeout wants a number of seconds from 1 to 3600</source>
        <translation>--timeout erwartet eine Zahl von Sekunden zwischen 1 und 3600</translation>
    </message>
    <message>
        <source>cannot use %1: %2</source>
        <translation>kann %1 nicht verwenden: %2</translation>
    </message>
    <message>
        <source>no unrestored backup of %1 below %2 (nerovia-cli backups %1 lists them; name one as DIR)</source>
        <translation>keine nicht wiederhergestellte Sicherung von %1 unterhalb von %2 (nerovia-cli backups %1 listet sie; eine als DIR angeben)</translation>
    </message>
    <message>
        <source>cannot use the backup %1: %2</source>
        <translation>kann die Sicherung %1 nicht verwenden: %2</translation>
    </message>
    <message>
        <source>the backup %1 belongs to %2, not to %3</source>
        <translation>die Sicherung %1 gehört zu %2, nicht zu %3</translation>
    </message>
    <message>
        <source>looking for %1 ...</source>
        <translation>suche %1 ...</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>device not found within %1 s (is it connected and running? see nerovia-cli list)</source>
        <translation>Gerät innerhalb von %1 s nicht gefunden (ist es angeschlossen und eingeschaltet? siehe nerovia-cli list)</translation>
    </message>
    <message>
        <source>found %1 on %2</source>
        <translation>%1 auf %2 gefunden</translation>
    </message>
    <message>
        <source>the device is in its bootloader; its configuration can be %1 once it runs its system software (nerovia-cli recover)</source>
        <translation>das Gerät ist im Bootloader; seine Konfiguration kann %1 werden, sobald es seine Systemsoftware ausführt (nerovia-cli recover)</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>gesichert</translation>
    </message>
    <message>
        <source>restored</source>
        <translation>wiederhergestellt</translation>
    </message>
    <message>
        <source>the device refused the request</source>
        <translation>das Gerät hat die Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>%1 is not compatible: the image is for board %2, the device is a %3 (--force upgrades anyway)</source>
        <translation>%1 passt nicht: das Abbild ist für die Platine %2, das Gerät ist ein %3 (--force aktualisiert trotzdem)</translation>
    </message>
    <message>
        <source>upgrading a %1 with an image for board %2</source>
        <translation>aktualisiere ein %1 mit einem Abbild für die Platine %2</translation>
    </message>
    <message>
        <source>the upgrade could not start</source>
        <translation>die Aktualisierung konnte nicht starten</translation>
    </message>
    <message>
        <source>%1: configuration saved in %2 (%3)</source>
        <translation>%1: Konfiguration in %2 gesichert (%3)</translation>
    </message>
    <message>
        <source>no files</source>
        <translation>keine Dateien</translation>
    </message>
    <message>
        <source>%1: configuration restored from %2</source>
        <translation>%1: Konfiguration aus %2 wiederhergestellt</translation>
    </message>
    <message>
        <source>%1 upgraded to %2, configuration restored (backup in %3)</source>
        <translation>%1 auf %2 aktualisiert, Konfiguration wiederhergestellt (Sicherung in %3)</translation>
    </message>
    <message>
        <source>%1 upgraded to %2</source>
        <translation>%1 auf %2 aktualisiert</translation>
    </message>
    <message>
        <source>the new software %1 is installed, but the configuration is not back yet: %2</source>
        <translation>die neue Software %1 ist installiert, die Konfiguration aber noch nicht zurück: %2</translation>
    </message>
    <message>
        <source>step &quot;%1&quot; failed: %2</source>
        <translation>Schritt „%1“ fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>; the configuration is kept in %1 (nerovia-cli restore %2)</source>
        <translation>; die Konfiguration liegt in %1 (nerovia-cli restore %2)</translation>
    </message>
    <message>
        <source>Upgrade devices: backup to disk, new software, the configuration put back.</source>
        <translation>Geräte aktualisieren: Sicherung auf die Festplatte, neue Software, Konfiguration zurückspielen.</translation>
    </message>
    <message>
        <source>Save a device&apos;s configuration files on disk.</source>
        <translation>Die Konfigurationsdateien eines Geräts auf der Festplatte sichern.</translation>
    </message>
    <message>
        <source>Put a saved configuration back on a device.</source>
        <translation>Eine gesicherte Konfiguration auf ein Gerät zurückspielen.</translation>
    </message>
    <message>
        <source>Upgrade even when the image is not meant for the device&apos;s board, or is the version the device runs already or an older one.</source>
        <translation>Auch aktualisieren, wenn das Abbild nicht für die Platine des Geräts bestimmt ist oder die Version ist, die das Gerät schon hat, oder eine ältere.</translation>
    </message>
    <message>
        <source>%1 runs %2; %3 is %4 (--force upgrades anyway)</source>
        <translation>%1 hat %2; %3 ist %4 (--force aktualisiert trotzdem)</translation>
    </message>
    <message>
        <source>an older version</source>
        <translation>eine ältere Version</translation>
    </message>
    <message>
        <source>the same version</source>
        <translation>dieselbe Version</translation>
    </message>
    <message>
        <source>the device&apos;s bootloader %1 cannot take an upgrade over its USB link; connect it by Ethernet (--force upgrades anyway)</source>
        <translation>der Bootloader %1 des Geräts kann keine Aktualisierung über seine USB-Verbindung annehmen; schließen Sie es über Ethernet an (--force aktualisiert trotzdem)</translation>
    </message>
    <message>
        <source>With --parallel N up to N devices are upgraded at once, each with its own backup; one that fails ends alone. With --all every operational device that answers within the search time is upgraded whose board IMAGE fits (and that does not run its version or a newer one, unless --force). Several devices end with a summary: device, build before and after, result, backup folder; the exit code is then 0 when all succeeded, 4 when some failed and 5 when none could start.</source>
        <translation>Mit --parallel N werden bis zu N Geräte gleichzeitig aktualisiert, jedes mit seiner eigenen Sicherung; eines, das fehlschlägt, endet allein. Mit --all wird jedes betriebsbereite Gerät aktualisiert, das innerhalb der Suchzeit antwortet und zu dessen Platine IMAGE passt (und das nicht dessen Version oder eine neuere ausführt, außer mit --force). Mehrere Geräte enden mit einer Zusammenfassung: Gerät, Build vorher und nachher, Ergebnis, Sicherungsordner; der Exit-Code ist dann 0, wenn alle erfolgreich waren, 4, wenn einige fehlschlugen, und 5, wenn keines beginnen konnte.</translation>
    </message>
    <message>
        <source>upgrade --all needs the IMAGE and no ID</source>
        <translation>upgrade --all braucht IMAGE und keine ID</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>nicht gefunden</translation>
    </message>
    <message>
        <source>runs its bootloader (nerovia-cli recover brings it back)</source>
        <translation>führt seinen Bootloader aus (nerovia-cli recover holt es zurück)</translation>
    </message>
    <message>
        <source>skipped: in its bootloader</source>
        <translation>übersprungen: im Bootloader</translation>
    </message>
    <message>
        <source>in its bootloader</source>
        <translation>im Bootloader</translation>
    </message>
    <message>
        <source>refused the request</source>
        <translation>Anfrage abgelehnt</translation>
    </message>
    <message>
        <source>password refused</source>
        <translation>Passwort abgelehnt</translation>
    </message>
    <message>
        <source>information not read</source>
        <translation>Informationen nicht gelesen</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>nicht begonnen</translation>
    </message>
    <message>
        <source>bootloader cannot be answered</source>
        <translation>Bootloader kann nicht beantwortet werden</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>image for another board</source>
        <translation>Image für eine andere Platine</translation>
    </message>
    <message>
        <source>image older than %1</source>
        <translation>Image älter als %1</translation>
    </message>
    <message>
        <source>runs %1 already</source>
        <translation>führt %1 bereits aus</translation>
    </message>
    <message>
        <source>bootloader cannot take it over USB</source>
        <translation>Bootloader kann es nicht über USB annehmen</translation>
    </message>
    <message>
        <source>skipped: %1</source>
        <translation>übersprungen: %1</translation>
    </message>
    <message>
        <source>upgraded, configuration not back</source>
        <translation>aktualisiert, Konfiguration nicht zurück</translation>
    </message>
    <message>
        <source>failed in step &quot;%1&quot;</source>
        <translation>im Schritt „%1“ fehlgeschlagen</translation>
    </message>
    <message>
        <source>upgraded</source>
        <translation>aktualisiert</translation>
    </message>
</context>
<context>
    <name>CUpgradeSession</name>
    <message>
        <source>The device runs its bootloader: its configuration can be restored once it runs its system software.</source>
        <translation>Das Gerät läuft im Bootloader: seine Konfiguration lässt sich wiederherstellen, sobald es seine Systemsoftware ausführt.</translation>
    </message>
    <message>
        <source>The configuration cannot be saved: %1. The device was left as it is; an upgrade without a backup would lose it.</source>
        <translation>Die Konfiguration kann nicht gesichert werden: %1. Das Gerät blieb, wie es ist; eine Aktualisierung ohne Sicherung würde sie verlieren.</translation>
    </message>
    <message>
        <source>The configuration backup could not be written to %1 (%2). The device was left as it is.</source>
        <translation>Die Sicherung der Konfiguration konnte nicht nach %1 geschrieben werden (%2). Das Gerät blieb, wie es ist.</translation>
    </message>
    <message>
        <source>The device&apos;s bootloader asked for an address once and did not ask again.</source>
        <translation>Der Bootloader des Geräts hat einmal nach einer Adresse gefragt und dann nicht wieder.</translation>
    </message>
    <message>
        <source>The device did not start its bootloader: no request for an address came from it.</source>
        <translation>Das Gerät hat seinen Bootloader nicht gestartet: von ihm kam keine Anfrage nach einer Adresse.</translation>
    </message>
    <message>
        <source>The transfer of the system software did not end in time.</source>
        <translation>Die Übertragung der Systemsoftware wurde nicht rechtzeitig fertig.</translation>
    </message>
    <message>
        <source>The device did not come back with its new system software after the transfer.</source>
        <translation>Das Gerät hat sich nach der Übertragung nicht mit seiner neuen Systemsoftware zurückgemeldet.</translation>
    </message>
    <message>
        <source>The run was stopped: %1, and the device cannot be reached without it.</source>
        <translation>Der Vorgang wurde abgebrochen: %1, und ohne sie ist das Gerät nicht erreichbar.</translation>
    </message>
    <message>
        <source>The device&apos;s port has no IPv4 address: %1.</source>
        <translation>Der Anschluss des Geräts hat keine IPv4-Adresse: %1.</translation>
    </message>
</context>
</TS>
