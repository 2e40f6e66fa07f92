<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CAddressLease</name>
    <message>
        <source>this lease already holds an address on %1</source>
        <translation>cette attribution détient déjà une adresse sur %1</translation>
    </message>
    <message>
        <source>there is no port %1 on this computer (in this network namespace)</source>
        <translation>il n’y a pas de port %1 sur cet ordinateur (dans cet espace de noms réseau)</translation>
    </message>
    <message>
        <source>%1 is not an Ethernet port</source>
        <translation>%1 n’est pas un port Ethernet</translation>
    </message>
    <message>
        <source>port %1 is down; bring it up: sudo ip link set %1 up</source>
        <translation>le port %1 est désactivé ; activez-le : sudo ip link set %1 up</translation>
    </message>
    <message>
        <source>port %1 has no link: is the cable in and the device switched on?</source>
        <translation>le port %1 n’a pas de liaison : le câble est-il branché et l’appareil allumé ?</translation>
    </message>
    <message>
        <source>port %1 has an IPv4 address already; it needs no temporary one</source>
        <translation>le port %1 a déjà une adresse IPv4 ; il n’a pas besoin d’une adresse temporaire</translation>
    </message>
    <message>
        <source>another program holds a temporary address on port %1</source>
        <translation>un autre programme détient une adresse temporaire sur le port %1</translation>
    </message>
    <message>
        <source>no network is free for a temporary address on %1: every candidate is taken by a route or another interface</source>
        <translation>aucun réseau n’est libre pour une adresse temporaire sur %1 : chaque candidat est pris par une route ou une autre interface</translation>
    </message>
    <message>
        <source>port %1 cannot be given a temporary address: %2</source>
        <translation>le port %1 ne peut pas recevoir d’adresse temporaire : %2</translation>
    </message>
    <message>
        <source>port %1 could not be given a temporary address: %2</source>
        <translation>le port %1 n’a pas pu recevoir d’adresse temporaire : %2</translation>
    </message>
    <message>
        <source>port %1 belongs to a bridge or a bond (a container&apos;s or a virtual machine&apos;s link, say), whose addresses are its own</source>
        <translation>le port %1 appartient à un pont ou à une agrégation (la liaison d’un conteneur ou d’une machine virtuelle, par exemple), dont les adresses lui sont propres</translation>
    </message>
</context>
<context>
    <name>CAddressLeasePrivate</name>
    <message>
        <source>the temporary address %1 was removed from %2</source>
        <translation>l’adresse temporaire %1 a été retirée de %2</translation>
    </message>
    <message>
        <source>the socket helper that held the temporary address %1 on %2 ended</source>
        <translation>le programme d’aide aux sockets qui détenait l’adresse temporaire %1 sur %2 s’est terminé</translation>
    </message>
</context>
<context>
    <name>CBackupsCommand</name>
    <message>
        <source>Lists the backups below %1, of device ID or of all devices, newest first: device, time (UTC), state (pending: saved before an upgrade and not yet back on the device; restored; saved: taken with nerovia-cli backup), files, folder.</source>
        <translation>Liste les sauvegardes sous %1, de l’appareil ID ou de tous les appareils, la plus récente d’abord : appareil, heure (UTC), état (pending : sauvegardée avant une mise à niveau et pas encore remise sur l’appareil ; restored : restaurée ; saved : faite avec nerovia-cli backup), fichiers, dossier.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>(no files)</source>
        <translation>(aucun fichier)</translation>
    </message>
    <message>
        <source>no backups below %1</source>
        <translation>aucune sauvegarde sous %1</translation>
    </message>
    <message>
        <source>List the configuration backups on disk and their state.</source>
        <translation>Lister les sauvegardes de configuration sur le disque et leur état.</translation>
    </message>
</context>
<context>
    <name>CCheckCommand</name>
    <message>
        <source>Check whether this computer can upgrade a device.</source>
        <translation>Vérifier si cet ordinateur peut mettre à niveau un appareil.</translation>
    </message>
    <message>
        <source>check takes no arguments</source>
        <translation>check n’accepte aucun argument</translation>
    </message>
    <message>
        <source>BOOTP port</source>
        <translation>le port BOOTP</translation>
    </message>
    <message>
        <source>TFTP port</source>
        <translation>le port TFTP</translation>
    </message>
    <message>
        <source>interface %1: %2%3</source>
        <translation>interface %1 : %2%3</translation>
    </message>
    <message>
        <source> (DHCP)</source>
        <translation> (DHCP)</translation>
    </message>
    <message>
        <source>no interface with a usable IPv4 address</source>
        <translation>aucune interface avec une adresse IPv4 utilisable</translation>
    </message>
    <message>
        <source>connect the device and give the interface it is on an address, e.g. sudo ip addr add 192.168.1.64/24 dev eth0</source>
        <translation>branchez l’appareil et donnez une adresse à l’interface à laquelle il est relié, par ex. sudo ip addr add 192.168.1.64/24 dev eth0</translation>
    </message>
    <message>
        <source>%1 %2 can be opened</source>
        <translation>%1 %2 peut être ouvert</translation>
    </message>
    <message>
        <source>%1 %2 cannot be opened: missing privilege (%3)</source>
        <translation>%1 %2 ne peut pas être ouvert : privilège manquant (%3)</translation>
    </message>
    <message>
        <source>; it is also held by %1</source>
        <translation>; il est aussi occupé par %1</translation>
    </message>
    <message>
        <source>another BOOTP/DHCP server</source>
        <translation>un autre serveur BOOTP/DHCP</translation>
    </message>
    <message>
        <source>another TFTP server</source>
        <translation>un autre serveur TFTP</translation>
    </message>
    <message>
        <source>%1 %2 is held by %3: %4</source>
        <translation>%1 %2 est occupé par %3 : %4</translation>
    </message>
    <message>
        <source>unknown program</source>
        <translation>programme inconnu</translation>
    </message>
    <message>
        <source>that server</source>
        <translation>ce serveur</translation>
    </message>
    <message>
        <source>stop %1 while upgrading (a system service: sudo systemctl stop %1), or keep it off the device&apos;s interface</source>
        <translation>arrêtez %1 pendant la mise à niveau (un service système : sudo systemctl stop %1), ou tenez-le à l’écart de l’interface de l’appareil</translation>
    </message>
    <message>
        <source>; run this check as root to name the program</source>
        <translation>; lancez cette vérification en tant que root pour connaître le programme</translation>
    </message>
    <message>
        <source>%1 %2 cannot be opened: %3</source>
        <translation>%1 %2 ne peut pas être ouvert : %3</translation>
    </message>
    <message>
        <source>check the interface&apos;s address and the firewall</source>
        <translation>vérifiez l’adresse de l’interface et le pare-feu</translation>
    </message>
    <message>
        <source>device search group %1 can be joined on %2</source>
        <translation>le groupe de recherche %1 peut être rejoint sur %2</translation>
    </message>
    <message>
        <source>device search group %1 cannot be joined on %2: %3</source>
        <translation>le groupe de recherche %1 ne peut pas être rejoint sur %2 : %3</translation>
    </message>
    <message>
        <source>turn multicast on for the interface: sudo ip link set %1 multicast on</source>
        <translation>activez le multicast sur l’interface : sudo ip link set %1 multicast on</translation>
    </message>
    <message>
        <source>ICMP probing does not work: %1</source>
        <translation>les sondes ICMP ne fonctionnent pas : %1</translation>
    </message>
    <message>
        <source>; or let the user&apos;s group send pings: sudo sysctl net.ipv4.ping_group_range=&quot;0 2147483647&quot;</source>
        <translation>; ou autorisez le groupe de l’utilisateur à envoyer des pings : sudo sysctl net.ipv4.ping_group_range=&quot;0 2147483647&quot;</translation>
    </message>
    <message>
        <source>datagram socket</source>
        <translation>socket datagramme</translation>
    </message>
    <message>
        <source>raw socket</source>
        <translation>socket brut</translation>
    </message>
    <message>
        <source>ICMP probing works (%1)</source>
        <translation>les sondes ICMP fonctionnent (%1)</translation>
    </message>
    <message>
        <source>ICMP probing got no answer from this computer&apos;s own address %1</source>
        <translation>les sondes ICMP n’ont reçu aucune réponse de l’adresse propre %1 de cet ordinateur</translation>
    </message>
    <message>
        <source>let ICMP echo through the firewall (free addresses are found by ICMP probes)</source>
        <translation>laissez passer l’écho ICMP dans le pare-feu (les adresses libres sont trouvées par sondes ICMP)</translation>
    </message>
    <message>
        <source>remedy:</source>
        <translation>remède :</translation>
    </message>
    <message>
        <source>this computer cannot upgrade a device yet (see the remedies)</source>
        <translation>cet ordinateur ne peut pas encore mettre à niveau un appareil (voir les remèdes)</translation>
    </message>
    <message>
        <source>%1 %2 can be opened through the socket helper</source>
        <translation>%1 %2 peut être ouvert par le programme d’aide aux sockets</translation>
    </message>
    <message>
        <source>running as root: the socket helper is not needed</source>
        <translation>exécution en tant que root : le programme d’aide aux sockets n’est pas nécessaire</translation>
    </message>
    <message>
        <source>socket helper %1 is missing</source>
        <translation>le programme d’aide aux sockets %1 manque</translation>
    </message>
    <message>
        <source>socket helper %1 lacks its capabilities: %2</source>
        <translation>le programme d’aide aux sockets %1 n’a pas ses capacités : %2</translation>
    </message>
    <message>
        <source>socket helper %1 is set up and answers</source>
        <translation>le programme d’aide aux sockets %1 est installé et répond</translation>
    </message>
    <message>
        <source>socket helper %1 does not answer: %2</source>
        <translation>le programme d’aide aux sockets %1 ne répond pas : %2</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>; or connect the device to an interface where the port is free</source>
        <translation>; ou branchez l’appareil sur une interface où le port est libre</translation>
    </message>
    <message>
        <source>, on every interface</source>
        <translation>, sur chaque interface</translation>
    </message>
    <message>
        <source>, tied to %1</source>
        <translation>, lié à %1</translation>
    </message>
    <message>
        <source>Checks the interfaces with a usable IPv4 address (and the ports that are up with a cable but have none: they get a temporary address), whether the BOOTP port 67 (on each interface) and the TFTP port 69 can be opened (and who holds them, on which interfaces, when not), whether ICMP probing works and whether the device search groups can be joined on each interface. Each line is a verdict; a failed one is followed by its remedy.</source>
        <translation>Vérifie les interfaces disposant d’une adresse IPv4 utilisable (et les ports actifs avec un câble mais sans adresse : ils reçoivent une adresse temporaire), si le port BOOTP 67 (sur chaque interface) et le port TFTP 69 peuvent être ouverts (et, sinon, qui les détient et sur quelles interfaces), si les sondes ICMP fonctionnent et si les groupes de recherche d’appareils peuvent être rejoints sur chaque interface. Chaque ligne est un verdict ; un échec est suivi de son remède.</translation>
    </message>
    <message>
        <source>port %1 is up with a cable but has no IPv4 address: recover and upgrade will give it a temporary address while they run</source>
        <translation>le port %1 est actif avec un câble mais n’a pas d’adresse IPv4 : recover et upgrade lui donneront une adresse temporaire pendant leur exécution</translation>
    </message>
    <message>
        <source>port %1 is up with a cable but has no IPv4 address, and this user cannot give it a temporary one</source>
        <translation>le port %1 est actif avec un câble mais n’a pas d’adresse IPv4, et cet utilisateur ne peut pas lui en donner une temporaire</translation>
    </message>
    <message>
        <source>; or give the port an address: sudo ip addr add 192.168.1.64/24 dev %1</source>
        <translation>; ou donnez une adresse au port : sudo ip addr add 192.168.1.64/24 dev %1</translation>
    </message>
    <message>
        <source>, bound to %1 only</source>
        <translation>, lié à %1 seulement</translation>
    </message>
    <message>
        <source>socket helper %1 is set up and answers, started through pkexec (polkit lets this session start it)</source>
        <translation>le programme d’aide aux sockets %1 est installé et répond, démarré par pkexec (polkit l’autorise pour cette session)</translation>
    </message>
    <message>
        <source>probes through the socket helper</source>
        <translation>sondes par le programme d’aide aux sockets</translation>
    </message>
    <message>
        <source>the kernel&apos;s reverse-path filter on %1 (rp_filter %2) drops the answers of a modem there that runs its software at an address outside the port&apos;s temporary network; one in its bootloader is not affected</source>
        <translation>le filtre de chemin inverse du noyau sur %1 (rp_filter %2) rejette les réponses d’un modem qui y exécute son logiciel à une adresse hors du réseau temporaire du port ; un modem dans son chargeur d’amorçage n’est pas concerné</translation>
    </message>
    <message>
        <source>to upgrade such a modem, give the port an address in the modem&apos;s network instead, e.g. sudo ip addr add 192.168.1.64/24 dev %1</source>
        <translation>pour mettre à niveau un tel modem, donnez plutôt au port une adresse dans le réseau du modem, par ex. sudo ip addr add 192.168.1.64/24 dev %1</translation>
    </message>
</context>
<context>
    <name>CCliApp</name>
    <message>
        <source>Usage: %1 COMMAND [options] [arguments]

</source>
        <translation>Usage : %1 COMMANDE [options] [arguments]

</translation>
    </message>
    <message>
        <source>The upgrade wizard&apos;s abilities on the console, for technicians and scripts.

</source>
        <translation>Les fonctions de l’assistant de mise à niveau en console, pour les techniciens et les scripts.

</translation>
    </message>
    <message>
        <source>Commands:
</source>
        <translation>Commandes :
</translation>
    </message>
    <message>
        <source>
Run &quot;%1 COMMAND --help&quot; for the options of a command. Every command takes --json (one JSON object a line on standard output) and --verbose.

</source>
        <translation>
« %1 COMMANDE --help » affiche les options d’une commande. Toutes les commandes acceptent --json (un objet JSON par ligne sur la sortie standard) et --verbose.

</translation>
    </message>
    <message>
        <source>Passwords are never given on the command line: they come from --password-file FILE (&quot;-&quot; reads standard input), from the environment variable NEROVIA_PASSWORD, or are asked for on the terminal.

</source>
        <translation>Les mots de passe ne figurent jamais sur la ligne de commande : ils viennent de --password-file FILE (« - » lit l’entrée standard), de la variable d’environnement NEROVIA_PASSWORD, ou sont demandés dans le terminal.

</translation>
    </message>
    <message>
        <source>Exit codes:
</source>
        <translation>Codes de sortie :
</translation>
    </message>
    <message>
        <source>unknown command &quot;%1&quot; (try %2 --help)</source>
        <translation>commande inconnue « %1 » (voir %2 --help)</translation>
    </message>
    <message>
        <source>Show this help and exit.</source>
        <translation>Afficher cette aide et quitter.</translation>
    </message>
    <message>
        <source>Machine-readable output: one JSON object a line on standard output.</source>
        <translation>Sortie lisible par machine : un objet JSON par ligne sur la sortie standard.</translation>
    </message>
    <message>
        <source>Tell on standard error what is going on.</source>
        <translation>Indiquer sur la sortie d’erreur ce qui se passe.</translation>
    </message>
    <message>
        <source> (try %1 %2 --help)</source>
        <translation> (voir %1 %2 --help)</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>interrompu</translation>
    </message>
    <message>
        <source>Usage: %1 %2 [options]</source>
        <translation>Usage : %1 %2 [options]</translation>
    </message>
</context>
<context>
    <name>CCliCommand</name>
    <message>
        <source>success</source>
        <translation>succès</translation>
    </message>
    <message>
        <source>authentication failed</source>
        <translation>échec de l’authentification</translation>
    </message>
    <message>
        <source>transfer or upgrade failed</source>
        <translation>échec du transfert ou de la mise à niveau</translation>
    </message>
    <message>
        <source>this computer cannot do it (ports, privileges)</source>
        <translation>cet ordinateur ne peut pas le faire (ports, privilèges)</translation>
    </message>
    <message>
        <source>interrupted (Ctrl+C)</source>
        <translation>interrompu (Ctrl+C)</translation>
    </message>
    <message>
        <source>Exit codes:</source>
        <translation>Codes de sortie :</translation>
    </message>
    <message>
        <source>usage or local error (a bad option or argument, a file that cannot be read or written)</source>
        <translation>erreur d’utilisation ou erreur locale (option ou argument incorrect, fichier qui ne peut être ni lu ni écrit)</translation>
    </message>
    <message>
        <source>device not found, or not in the mode the command needs</source>
        <translation>appareil introuvable, ou pas dans le mode dont la commande a besoin</translation>
    </message>
</context>
<context>
    <name>CCommandLine</name>
    <message>
        <source>Usage: %1 [options]

</source>
        <translation>Usage : %1 [options]

</translation>
    </message>
    <message>
        <source>Upgrades the system software of Nerovia DSL modems and routers attached to this computer.

</source>
        <translation>Met à niveau le logiciel système des modems et routeurs DSL Nerovia reliés à cet ordinateur.

</translation>
    </message>
    <message>
        <source>Options (upper or lower case; any longer word that starts with an option means that option, so -E and -expert both mean -e):
</source>
        <translation>Options (majuscules ou minuscules ; tout mot plus long qui commence par une option vaut cette option, ainsi -E et -expert signifient tous deux -e) :
</translation>
    </message>
    <message>
        <source>  -f:TEXT      list only devices whose identifier contains TEXT
</source>
        <translation>  -f:TEXTE     n’afficher que les appareils dont l’identifiant contient TEXTE
</translation>
    </message>
    <message>
        <source>  -e           expert mode: keeps backup copies and writes the full diagnostic log
</source>
        <translation>  -e           mode expert : conserve les copies de sauvegarde et écrit le journal de diagnostic complet
</translation>
    </message>
    <message>
        <source>  -u           upgrade even when the device already runs the chosen software
</source>
        <translation>  -u           mettre à niveau même si l’appareil exécute déjà le logiciel choisi
</translation>
    </message>
    <message>
        <source>  -nb          no backup of the device&apos;s configuration
</source>
        <translation>  -nb          pas de sauvegarde de la configuration de l’appareil
</translation>
    </message>
    <message>
        <source>  -log         write the full diagnostic log
</source>
        <translation>  -log         écrire le journal de diagnostic complet
</translation>
    </message>
    <message>
        <source>  -guitest     GUI test mode
</source>
        <translation>  -guitest     mode de test de l’interface
</translation>
    </message>
    <message>
        <source>  -l:CODE      run in the language CODE (for example -l:de)
</source>
        <translation>  -l:CODE      utiliser la langue CODE (par exemple -l:fr)
</translation>
    </message>
    <message>
        <source>  --help       show this help and exit
</source>
        <translation>  --help       afficher cette aide et quitter
</translation>
    </message>
    <message>
        <source>  --version    show the version and exit
</source>
        <translation>  --version    afficher la version et quitter
</translation>
    </message>
    <message>
        <source>%1: unknown option &quot;%2&quot;
Run &quot;%1 --help&quot; for the options.
</source>
        <translation>%1 : option inconnue « %2 »
« %1 --help » affiche les options.
</translation>
    </message>
</context>
<context>
    <name>CDevAuthHandler</name>
    <message>
        <source>Enter Nerovia Password</source>
        <translation>Saisir le mot de passe Nerovia</translation>
    </message>
    <message>
        <source>Nerovia:</source>
        <translation>Nerovia :</translation>
    </message>
    <message>
        <source>Access to the device has failed !</source>
        <translation>L’accès à l’appareil a échoué !</translation>
    </message>
    <message>
        <source>Please enter user name and password.</source>
        <translation>Veuillez saisir le nom d’utilisateur et le mot de passe.</translation>
    </message>
    <message>
        <source>The device was busy and did not try the password.</source>
        <translation>L’appareil était occupé et n’a pas essayé le mot de passe.</translation>
    </message>
    <message>
        <source>The password was not accepted.</source>
        <translation>Le mot de passe n’a pas été accepté.</translation>
    </message>
    <message>
        <source>The device did not answer the login.</source>
        <translation>L’appareil n’a pas répondu à la connexion.</translation>
    </message>
</context>
<context>
    <name>CDevDetails</name>
    <message>
        <source>Device Details</source>
        <translation>Détails de l’appareil</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
</context>
<context>
    <name>CDevDetailsDlg</name>
    <message>
        <source>Obtain an address automatically&lt;br&gt;</source>
        <translation>Obtenir une adresse automatiquement&lt;br&gt;</translation>
    </message>
    <message>
        <source>IP Address(es): </source>
        <translation>Adresse(s) IP : </translation>
    </message>
    <message>
        <source>Gateway Address(es): </source>
        <translation>Adresse(s) de passerelle : </translation>
    </message>
    <message>
        <source>DNS Address(es): </source>
        <translation>Adresse(s) DNS : </translation>
    </message>
    <message>
        <source>Factory Defaults</source>
        <translation>Réglages d’usine</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Computer Interface:</source>
        <translation>Interface de l’ordinateur :</translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation>Nom de l’appareil :</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Numéro de série :</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Mode :</translation>
    </message>
    <message>
        <source>Operational</source>
        <translation>Opérationnel</translation>
    </message>
    <message>
        <source>IP Address(es):</source>
        <translation>Adresse(s) IP :</translation>
    </message>
    <message>
        <source>Product code:</source>
        <translation>Code produit :</translation>
    </message>
    <message>
        <source>Physical Address:</source>
        <translation>Adresse physique :</translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation>Version du micrologiciel :</translation>
    </message>
    <message>
        <source>TP Version:</source>
        <translation>Version TP :</translation>
    </message>
    <message>
        <source>Bootloader Version:</source>
        <translation>Version du chargeur d’amorçage :</translation>
    </message>
    <message>
        <source>Board type:</source>
        <translation>Type de carte :</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>SEA Version:</source>
        <translation>Version SEA :</translation>
    </message>
    <message>
        <source>Info:</source>
        <translation>Infos :</translation>
    </message>
    <message>
        <source>Bootloader</source>
        <translation>Chargeur d’amorçage</translation>
    </message>
</context>
<context>
    <name>CDevWizard</name>
    <message>
        <source>No error</source>
        <translation>Aucune erreur</translation>
    </message>
    <message>
        <source>Unable to open, read or write the configuration file.</source>
        <translation>Impossible d’ouvrir, de lire ou d’écrire le fichier de configuration.</translation>
    </message>
    <message>
        <source>Authentication failed!

Please restart the wizard and enter user name and password.</source>
        <translation>L’authentification a échoué !

Veuillez redémarrer l’assistant et saisir le nom d’utilisateur et le mot de passe.</translation>
    </message>
    <message>
        <source>Unable to find any free IP address on your network!

Please free some addresses or change your subnet mask.</source>
        <translation>Impossible de trouver une adresse IP libre sur votre réseau !

Veuillez libérer des adresses ou modifier votre masque de sous-réseau.</translation>
    </message>
    <message>
        <source>System Error: Failed to startup upgrade mode.</source>
        <translation>Erreur système : impossible de démarrer le mode de mise à niveau.</translation>
    </message>
    <message>
        <source>Failed to startup new system software.</source>
        <translation>Impossible de démarrer le nouveau logiciel système.</translation>
    </message>
    <message>
        <source>The device is not responding during discovery!

Check that the device is connected correctly and up and running.</source>
        <translation>L’appareil ne répond pas pendant la détection !

Vérifiez que l’appareil est correctement branché et en état de marche.</translation>
    </message>
    <message>
        <source>Failed to transfer system software, the device is not responding anymore!

Check that the device is connected correctly and up and running.</source>
        <translation>Impossible de transférer le logiciel système, l’appareil ne répond plus !

Vérifiez que l’appareil est correctement branché et en état de marche.</translation>
    </message>
    <message>
        <source>Failed to transfer system software.</source>
        <translation>Impossible de transférer le logiciel système.</translation>
    </message>
    <message>
        <source>The device is not responding anymore!

Check that the device is connected correctly and up and running.</source>
        <translation>L’appareil ne répond plus !

Vérifiez que l’appareil est correctement branché et en état de marche.</translation>
    </message>
    <message>
        <source>General system error.</source>
        <translation>Erreur système générale.</translation>
    </message>
    <message>
        <source>Invalid system software transferred.</source>
        <translation>Logiciel système transféré non valide.</translation>
    </message>
    <message>
        <source>No system software.</source>
        <translation>Aucun logiciel système.</translation>
    </message>
    <message>
        <source>Failed to flash system software.</source>
        <translation>Impossible d’écrire le logiciel système en mémoire flash.</translation>
    </message>
    <message>
        <source>Invalid remote inventory content.</source>
        <translation>Contenu de l’inventaire distant non valide.</translation>
    </message>
    <message>
        <source>Failed to startup system software.</source>
        <translation>Impossible de démarrer le logiciel système.</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>Unable to open/read system software file!

Make sure the file is not locked by another program and the length of the full path name is less than 128 characters.</source>
        <translation>Impossible d’ouvrir ou de lire le fichier du logiciel système !

Vérifiez que le fichier n’est pas verrouillé par un autre programme et que le chemin complet compte moins de 128 caractères.</translation>
    </message>
    <message>
        <source>The system started the bootloader.</source>
        <translation>Le système a démarré le chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>The bootloader was started with the push button.</source>
        <translation>Le chargeur d’amorçage a été démarré par le bouton-poussoir.</translation>
    </message>
</context>
<context>
    <name>CDeviceCommand</name>
    <message>
        <source>User name for the device (default: none).</source>
        <translation>Nom d’utilisateur pour l’appareil (par défaut : aucun).</translation>
    </message>
    <message>
        <source>Read the device password from the first line of FILE (&quot;-&quot;: standard input). Otherwise NEROVIA_PASSWORD is used, or it is asked for on the terminal.</source>
        <translation>Lire le mot de passe de l’appareil sur la première ligne de FILE (« - » : entrée standard). Sinon NEROVIA_PASSWORD est utilisé, ou il est demandé dans le terminal.</translation>
    </message>
    <message>
        <source>Look for the device for at most SECONDS (default %1).</source>
        <translation>Chercher l’appareil pendant au plus SECONDS secondes (par défaut %1).</translation>
    </message>
    <message>
        <source>the device identifier ID is missing</source>
        <translation>l’identifiant ID de l’appareil manque</translation>
    </message>
    <message>
        <source>--timeout wants a number of seconds from 1 to 3600</source>
        <translation>--timeout attend un nombre de secondes de 1 à 3600</translation>
    </message>
    <message>
        <source>looking for %1 ...</source>
        <translation>recherche de %1 ...</translation>
    </message>
    <message>
        <source>device %1 not found within %2 s (is it connected and running? see nerovia-cli list)</source>
        <translation>appareil %1 introuvable en %2 s (est-il branché et en marche ? voir nerovia-cli list)</translation>
    </message>
    <message>
        <source>found %1 on %2</source>
        <translation>%1 trouvé sur %2</translation>
    </message>
    <message>
        <source>the device refused the request</source>
        <translation>l’appareil a refusé la requête</translation>
    </message>
    <message>
        <source>Password for %1%2: </source>
        <translation>Mot de passe pour %1%2 : </translation>
    </message>
    <message>
        <source> Give the password with --password-file FILE or NEROVIA_PASSWORD.</source>
        <translation> Indiquez le mot de passe avec --password-file FILE ou NEROVIA_PASSWORD.</translation>
    </message>
    <message>
        <source> A user name may be missing: give it with --user NAME.</source>
        <translation> Il manque peut-être un nom d’utilisateur : indiquez-le avec --user NAME.</translation>
    </message>
    <message>
        <source>Authentication failed! The device refused the user name and password.</source>
        <translation>L’authentification a échoué ! L’appareil a refusé le nom d’utilisateur et le mot de passe.</translation>
    </message>
    <message>
        <source>%1 runs its bootloader, not its operational software%2; %3 works only on a device that runs its operational software (bring it back with nerovia-cli recover %1 IMAGE)</source>
        <translation>%1 exécute son chargeur d’amorçage, pas son logiciel opérationnel%2 ; %3 ne fonctionne qu’avec un appareil qui exécute son logiciel opérationnel (ramenez-le avec nerovia-cli recover %1 IMAGE)</translation>
    </message>
    <message>
        <source>The device cannot open the file &quot;%1&quot;.</source>
        <translation>L’appareil ne peut pas ouvrir le fichier « %1 ».</translation>
    </message>
    <message>
        <source>The device refused the request: it does not know the command or its argument.</source>
        <translation>L’appareil a refusé la requête : il ne connaît pas la commande ou son argument.</translation>
    </message>
    <message>
        <source>The device answered with an internal error.</source>
        <translation>L’appareil a répondu par une erreur interne.</translation>
    </message>
    <message>
        <source>The device is back in its bootloader (flags %1).</source>
        <translation>L’appareil est revenu dans son chargeur d’amorçage (indicateurs %1).</translation>
    </message>
    <message>
        <source>The device is back in its bootloader (flags %1): %2</source>
        <translation>L’appareil est revenu dans son chargeur d’amorçage (indicateurs %1) : %2</translation>
    </message>
    <message>
        <source>port %1 has no IPv4 address: it has the temporary address %2 while this command runs</source>
        <translation>le port %1 n’a pas d’adresse IPv4 : il a l’adresse temporaire %2 tant que cette commande s’exécute</translation>
    </message>
    <message>
        <source>port %1 has no IPv4 address, so nothing is heard on it (recover and upgrade give it a temporary one)</source>
        <translation>le port %1 n’a pas d’adresse IPv4, rien n’y est donc reçu (recover et upgrade lui en donnent une temporaire)</translation>
    </message>
    <message>
        <source>port %1 has no IPv4 address and got no temporary one: %2</source>
        <translation>le port %1 n’a pas d’adresse IPv4 et n’en a reçu aucune temporaire : %2</translation>
    </message>
    <message>
        <source>cannot open BOOTP port 67 and TFTP port 69 to answer its bootloader: %1 (see nerovia-cli check); it is left as it is</source>
        <translation>impossible d’ouvrir le port BOOTP 67 et le port TFTP 69 pour répondre à son chargeur d’amorçage : %1 (voir nerovia-cli check) ; il reste tel quel</translation>
    </message>
    <message>
        <source>cannot answer its bootloader on %1: %2; stop that program while upgrading, or connect the device to another interface (see nerovia-cli check); it is left as it is</source>
        <translation>impossible de répondre à son chargeur d’amorçage sur %1 : %2 ; arrêtez ce programme pendant la mise à niveau ou branchez l’appareil sur une autre interface (voir nerovia-cli check) ; il reste tel quel</translation>
    </message>
</context>
<context>
    <name>CDeviceView</name>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>N° de série</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>Adresse IP</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Carte</translation>
    </message>
    <message>
        <source>runs its bootloader</source>
        <translation>fonctionne sous son chargeur d’amorçage</translation>
    </message>
    <message>
        <source>locked, asks for a password</source>
        <translation>verrouillé, demande un mot de passe</translation>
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
        <translation>le port %1 sur %2 est détenu par un autre programme</translation>
    </message>
    <message>
        <source>port %1 on %2 is held by %3</source>
        <translation>le port %1 sur %2 est détenu par %3</translation>
    </message>
    <message>
        <source>port %1 on %2 may not be opened by this user</source>
        <translation>le port %1 sur %2 ne peut pas être ouvert par cet utilisateur</translation>
    </message>
    <message>
        <source>port %1 on %2 cannot be opened: %3</source>
        <translation>le port %1 sur %2 ne peut pas être ouvert : %3</translation>
    </message>
    <message>
        <source>The Wizard may not open the UDP ports that the upgrade needs (BOOTP port 67, TFTP port 69), so it does not start the upgrade; the device is left as it is.</source>
        <translation>L’assistant n’a pas le droit d’ouvrir les ports UDP nécessaires à la mise à niveau (port BOOTP 67, port TFTP 69) ; il ne démarre donc pas la mise à niveau et l’appareil reste tel quel.</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t run because it can&apos;t open the required UDP ports (BOOTP port 67, TFTP port 69).
Please make sure that no BOOTP or DHCP server is running on this system.

%1</source>
        <translation>L’assistant ne peut pas s’exécuter, car il ne peut pas ouvrir les ports UDP requis (port BOOTP 67, port TFTP 69).
Vérifiez qu’aucun serveur BOOTP ou DHCP ne fonctionne sur ce système.

%1</translation>
    </message>
    <message>
        <source>Remark: %1; a device connected there cannot be upgraded.</source>
        <translation>Remarque : %1 ; un appareil qui y est connecté ne peut pas être mis à niveau.</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t answer the device&apos;s bootloader, so it does not start the upgrade; the device is left as it is.
%1
Stop that program while upgrading, or connect the device to another network interface.</source>
        <translation>L’assistant ne peut pas répondre au chargeur d’amorçage de l’appareil ; il ne démarre donc pas la mise à niveau et l’appareil reste tel quel.
%1
Arrêtez ce programme pendant la mise à niveau ou connectez l’appareil à une autre interface réseau.</translation>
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
        <translation>Veuillez saisir le nom d’utilisateur et le mot de passe.</translation>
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
        <translation>Nom d’utilisateur :</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <source>Save this password in your password list</source>
        <translation>Enregistrer ce mot de passe dans votre liste de mots de passe</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
</context>
<context>
    <name>CExecCommand</name>
    <message>
        <source>Run a command line on a device and print its output.</source>
        <translation>Exécuter une ligne de commande sur un appareil et afficher sa sortie.</translation>
    </message>
    <message>
        <source>The words after ID make the command line, joined by blanks; options go before ID. Example: nerovia-cli exec NV0001 language list</source>
        <translation>Les mots après ID, séparés par des espaces, forment la ligne de commande ; les options se placent avant ID. Exemple : nerovia-cli exec NV0001 language list</translation>
    </message>
    <message>
        <source>the COMMAND to run is missing</source>
        <translation>la COMMAND à exécuter manque</translation>
    </message>
    <message>
        <source>the command may not contain control characters</source>
        <translation>la commande ne doit pas contenir de caractères de contrôle</translation>
    </message>
</context>
<context>
    <name>CFleetCommand</name>
    <message>
        <source>Work on up to N devices at once (default 1: one after the other).</source>
        <translation>Traiter jusqu’à N appareils à la fois (par défaut 1 : l’un après l’autre).</translation>
    </message>
    <message>
        <source>Every operational device found within the search time whose board IMAGE fits; the others are listed as skipped, with the reason.</source>
        <translation>Chaque appareil en fonctionnement trouvé pendant la durée de recherche et dont la carte convient à IMAGE ; les autres sont listés comme ignorés, avec la raison.</translation>
    </message>
    <message>
        <source>--parallel wants a number of devices from 1 to %1</source>
        <translation>--parallel attend un nombre d’appareils de 1 à %1</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>en attente</translation>
    </message>
    <message>
        <source>looking for it</source>
        <translation>recherche en cours</translation>
    </message>
    <message>
        <source>reading its information</source>
        <translation>lecture de ses informations</translation>
    </message>
    <message>
        <source>%1 skipped: %2</source>
        <translation>%1 ignoré : %2</translation>
    </message>
    <message>
        <source>Password for %1%2: </source>
        <translation>Mot de passe pour %1%2 : </translation>
    </message>
    <message>
        <source>no device answered within %1 s (is one connected and running? see nerovia-cli list)</source>
        <translation>aucun appareil n’a répondu en %1 s (un appareil est-il branché et allumé ? voir nerovia-cli list)</translation>
    </message>
    <message>
        <source>interrupted in step &quot;%1&quot;</source>
        <translation>interrompu à l’étape « %1 »</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>interrompu</translation>
    </message>
    <message>
        <source>device</source>
        <translation>appareil</translation>
    </message>
    <message>
        <source>before</source>
        <translation>avant</translation>
    </message>
    <message>
        <source>after</source>
        <translation>après</translation>
    </message>
    <message>
        <source>result</source>
        <translation>résultat</translation>
    </message>
    <message>
        <source>backup</source>
        <translation>sauvegarde</translation>
    </message>
    <message>
        <source> (not restored)</source>
        <translation> (non restaurée)</translation>
    </message>
</context>
<context>
    <name>CGetCommand</name>
    <message>
        <source>Download a file from a device.</source>
        <translation>Télécharger un fichier depuis un appareil.</translation>
    </message>
    <message>
        <source>Write the file to FILE instead of standard output.</source>
        <translation>Écrire le fichier dans FILE au lieu de la sortie standard.</translation>
    </message>
    <message>
        <source>Transfer the file Base64-encoded (binary files).</source>
        <translation>Transférer le fichier encodé en Base64 (fichiers binaires).</translation>
    </message>
    <message>
        <source>the device file NAME is missing</source>
        <translation>le fichier NAME de l’appareil manque</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>%1 speaks protocol version %2.%3; --base64 needs 1.2</source>
        <translation>%1 utilise la version de protocole %2.%3 ; --base64 exige la 1.2</translation>
    </message>
    <message>
        <source>downloading %1 ...</source>
        <translation>téléchargement de %1 ...</translation>
    </message>
    <message>
        <source>cannot write to standard output</source>
        <translation>impossible d’écrire sur la sortie standard</translation>
    </message>
    <message>
        <source>%1 bytes written to %2</source>
        <translation>%1 octets écrits dans %2</translation>
    </message>
    <message>
        <source>cannot write %1: it is a directory</source>
        <translation>impossible d’écrire %1 : c’est un dossier</translation>
    </message>
    <message>
        <source>cannot write %1: there is no folder %2</source>
        <translation>impossible d’écrire %1 : le dossier %2 n’existe pas</translation>
    </message>
    <message>
        <source>Writes the file to standard output, or to FILE with -o: a regular file is replaced only once the whole file has arrived (keeping its permissions, but never a set-ID bit), a character device or FIFO is written into, a directory is refused, and so is a symbolic link unless --follow-symlinks is given. --base64 moves the bytes unchanged, which binary files need (devices of protocol version 1.2 and later).</source>
        <translation>Écrit le fichier sur la sortie standard, ou dans FICHIER avec -o : un fichier ordinaire n’est remplacé qu’une fois le fichier entier arrivé (en gardant ses droits, mais jamais un bit set-ID), un périphérique caractère ou une FIFO est écrit tel quel, un répertoire est refusé, de même qu’un lien symbolique sauf avec --follow-symlinks. --base64 transmet les octets sans les modifier, ce dont les fichiers binaires ont besoin (appareils de version de protocole 1.2 et plus).</translation>
    </message>
    <message>
        <source>When FILE is a symbolic link, write to the file it points to (by default a link is refused: in a shared folder another user may have put it there).</source>
        <translation>Si FICHIER est un lien symbolique, écrire dans le fichier qu’il désigne (par défaut un lien est refusé : dans un dossier partagé, un autre utilisateur a pu le placer).</translation>
    </message>
    <message>
        <source>cannot write %1: it is a symbolic link (--follow-symlinks writes to the file it points to)</source>
        <translation>impossible d’écrire %1 : c’est un lien symbolique (--follow-symlinks écrit dans le fichier qu’il désigne)</translation>
    </message>
</context>
<context>
    <name>CImageItem</name>
    <message>
        <source>Not compatible</source>
        <translation>Incompatible</translation>
    </message>
    <message>
        <source>Already installed</source>
        <translation>Déjà installé</translation>
    </message>
    <message>
        <source>Downgrade</source>
        <translation>Version antérieure</translation>
    </message>
</context>
<context>
    <name>CInfoCommand</name>
    <message>
        <source>Show the information a device reports about itself.</source>
        <translation>Afficher les informations qu’un appareil donne sur lui-même.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
</context>
<context>
    <name>CListCommand</name>
    <message>
        <source>Find the devices on this computer&apos;s networks.</source>
        <translation>Trouver les appareils sur les réseaux de cet ordinateur.</translation>
    </message>
    <message>
        <source>Search for N seconds (default %1).</source>
        <translation>Chercher pendant N secondes (par défaut %1).</translation>
    </message>
    <message>
        <source>Only devices whose identifier contains TEXT.</source>
        <translation>Seulement les appareils dont l’identifiant contient TEXT.</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>--seconds wants a number from 1 to 3600</source>
        <translation>--seconds attend un nombre de 1 à 3600</translation>
    </message>
    <message>
        <source>devices in their bootloader cannot be heard: %1 (see nerovia-cli check)</source>
        <translation>les appareils dans leur chargeur d’amorçage ne peuvent pas être entendus : %1 (voir nerovia-cli check)</translation>
    </message>
    <message>
        <source>searching for %1 s ...</source>
        <translation>recherche pendant %1 s ...</translation>
    </message>
    <message>
        <source>no device found within %1 s</source>
        <translation>aucun appareil trouvé en %1 s</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>NOM</translation>
    </message>
    <message>
        <source>MODE</source>
        <translation>MODE</translation>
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
        <translation>CARTE</translation>
    </message>
    <message>
        <source>INTERFACE</source>
        <translation>INTERFACE</translation>
    </message>
    <message>
        <source>reasons:</source>
        <translation>raisons :</translation>
    </message>
    <message>
        <source>Searches for --seconds seconds, then prints each device once: identifier, name, mode (operational or bootloader), address, build, board and the host interface it answers on; a device in its bootloader with its reasons. A device that asks for a password shows &quot;locked&quot; as its build; one that does not answer within %1 s after the search is listed with the reason. Devices in their bootloader are only heard with the privilege to open the BOOTP port (see nerovia-cli check).</source>
        <translation>Cherche pendant --seconds secondes, puis affiche chaque appareil une fois : identifiant, nom, mode (operational ou bootloader), adresse, build, carte et l’interface de l’ordinateur sur laquelle il répond ; un appareil dans son chargeur d’amorçage avec ses raisons. Un appareil qui demande un mot de passe affiche « locked » comme build ; celui qui ne répond pas dans les %1 s suivant la recherche est listé avec la raison. Les appareils dans leur chargeur d’amorçage ne sont entendus qu’avec le privilège d’ouvrir le port BOOTP (voir nerovia-cli check).</translation>
    </message>
    <message>
        <source>no answer to the information request</source>
        <translation>pas de réponse à la demande d’informations</translation>
    </message>
    <message>
        <source>busy, not asked for its information</source>
        <translation>occupé, ses informations n’ont pas été demandées</translation>
    </message>
    <message>
        <source>no answer to the information request within %1 s</source>
        <translation>pas de réponse à la demande d’informations en %1 s</translation>
    </message>
    <message>
        <source>not asked for its information: the time was up</source>
        <translation>ses informations n’ont pas été demandées : le temps était écoulé</translation>
    </message>
    <message>
        <source>port %1 is up with a cable but has no IPv4 address: nothing is found on it until it has one (see nerovia-cli check)</source>
        <translation>le port %1 est actif avec un câble mais n’a pas d’adresse IPv4 : rien n’y est trouvé tant qu’il n’en a pas (voir nerovia-cli check)</translation>
    </message>
</context>
<context>
    <name>CMyWizard</name>
    <message>
        <source>The Wizard has not finished upgrading your Nerovia. 

Are you sure you want to close the Wizard?</source>
        <translation>L’assistant n’a pas terminé la mise à niveau de votre Nerovia. 

Voulez-vous vraiment fermer l’assistant ?</translation>
    </message>
    <message>
        <source>Expert</source>
        <translation>Expert</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t start up because the Internet Protocol was not found on your computer.
Please make sure you have installed the Internet Protocol (TCP/IP) on your computer and try again.</source>
        <translation>L’assistant ne peut pas démarrer car le protocole Internet est introuvable sur votre ordinateur.
Veuillez vérifier que le protocole Internet (TCP/IP) est installé sur votre ordinateur, puis réessayez.</translation>
    </message>
    <message>
        <source>The Wizard can&apos;t start up because your computer doesn&apos;t have a valid IP address.
Please configure one and retry.

If you don&apos;t know which address to use, try IP address: 10.1.0.1 with subnet mask: 255.0.0.0.</source>
        <translation>L’assistant ne peut pas démarrer car votre ordinateur n’a pas d’adresse IP valide.
Veuillez en configurer une et réessayer.

Si vous ne savez pas quelle adresse utiliser, essayez l’adresse IP 10.1.0.1 avec le masque de sous-réseau 255.0.0.0.</translation>
    </message>
    <message>
        <source>Nerovia devices found</source>
        <translation>Appareils Nerovia trouvés</translation>
    </message>
    <message>
        <source>System software files</source>
        <translation>Fichiers de logiciel système</translation>
    </message>
    <message>
        <source>License agreement</source>
        <translation>Contrat de licence</translation>
    </message>
    <message>
        <source>Upgrade settings</source>
        <translation>Paramètres de la mise à niveau</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Informations sur l’appareil</translation>
    </message>
    <message>
        <source>Search progress</source>
        <translation>Progression de la recherche</translation>
    </message>
    <message>
        <source>Progress of the current task</source>
        <translation>Progression de la tâche en cours</translation>
    </message>
    <message>
        <source>Total progress</source>
        <translation>Progression totale</translation>
    </message>
    <message>
        <source>An earlier upgrade of %1 did not put its configuration back. The backup of %2 is kept in %3:
%4

Restore this configuration now?</source>
        <translation>Une mise à niveau précédente de %1 n’a pas remis sa configuration. La sauvegarde du %2 est conservée dans %3 :
%4

Restaurer cette configuration maintenant ?</translation>
    </message>
    <message>
        <source>(no files)</source>
        <translation>(aucun fichier)</translation>
    </message>
    <message>
        <source>Progress of each device</source>
        <translation>Progression de chaque appareil</translation>
    </message>
    <message>
        <source>Result of each device</source>
        <translation>Résultat de chaque appareil</translation>
    </message>
</context>
<context>
    <name>COutputFile</name>
    <message>
        <source>%1 is a directory</source>
        <translation>%1 est un répertoire</translation>
    </message>
    <message>
        <source>%1 is neither a regular file, a character device nor a FIFO</source>
        <translation>%1 n’est ni un fichier ordinaire, ni un périphérique caractère, ni une FIFO</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>impossible d’écrire %1 : %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link; --follow-symlinks writes to the file it points to</source>
        <translation>%1 est un lien symbolique ; --follow-symlinks écrit dans le fichier qu’il désigne</translation>
    </message>
</context>
<context>
    <name>CPageCompletion</name>
    <message>
        <source>Completing the Nerovia Upgrade Wizard</source>
        <translation>Fin de l’assistant de mise à niveau Nerovia</translation>
    </message>
    <message>
        <source>You have successfully completed the upgrade of your Nerovia.</source>
        <translation>Vous avez terminé avec succès la mise à niveau de votre Nerovia.</translation>
    </message>
    <message>
        <source>Your Nerovia:</source>
        <translation>Votre Nerovia :</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nom :</translation>
    </message>
    <message>
        <source>&lt;dumy&gt;</source>
        <translation>&lt;dumy&gt;</translation>
    </message>
    <message>
        <source>Serial#:</source>
        <translation>N° de série :</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>Configuration:</source>
        <translation>Configuration :</translation>
    </message>
    <message>
        <source>To Close the Wizard, click Finish.</source>
        <translation>Pour fermer l’assistant, cliquez sur Terminer.</translation>
    </message>
</context>
<context>
    <name>CPageCompletionImpl</name>
    <message>
        <source>Because your Nerovia was password protected, the Wizard was unable to restore/initialize your configuration.</source>
        <translation>Votre Nerovia étant protégé par mot de passe, l’assistant n’a pas pu restaurer ou initialiser votre configuration.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>N° de série</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Your Nerovia devices:</source>
        <translation>Vos appareils Nerovia :</translation>
    </message>
</context>
<context>
    <name>CPageDevice</name>
    <message>
        <source>Detected device</source>
        <translation>Appareil détecté</translation>
    </message>
    <message>
        <source>The Wizard detected the following Nerovia device.</source>
        <translation>L’assistant a détecté l’appareil Nerovia suivant.</translation>
    </message>
    <message>
        <source>The following device was found:</source>
        <translation>L’appareil suivant a été trouvé :</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Nom :</translation>
    </message>
    <message>
        <source>&lt;name&gt;</source>
        <translation>&lt;name&gt;</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Numéro de série :</translation>
    </message>
    <message>
        <source>&lt;serialNo&gt;</source>
        <translation>&lt;serialNo&gt;</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>Adresse IP :</translation>
    </message>
    <message>
        <source>&lt;ipaddress&gt;</source>
        <translation>&lt;ipaddress&gt;</translation>
    </message>
    <message>
        <source>Board:</source>
        <translation>Carte :</translation>
    </message>
    <message>
        <source>&lt;board&gt;</source>
        <translation>&lt;board&gt;</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source>&lt;version&gt;</source>
        <translation>&lt;version&gt;</translation>
    </message>
    <message>
        <source>Info:</source>
        <translation>Infos :</translation>
    </message>
    <message>
        <source>&lt;config&gt;</source>
        <translation>&lt;config&gt;</translation>
    </message>
    <message>
        <source>To continue, click Next.</source>
        <translation>Pour continuer, cliquez sur Suivant.</translation>
    </message>
    <message>
        <source>The device runs its bootloader, so only limited information is available.</source>
        <translation>L’appareil fonctionne sous son chargeur d’amorçage ; seules quelques informations sont disponibles.</translation>
    </message>
    <message>
        <source>&amp;Details</source>
        <translation>&amp;Détails</translation>
    </message>
</context>
<context>
    <name>CPageDeviceImpl</name>
    <message>
        <source>The device is password protected, not all information is shown.</source>
        <translation>L’appareil est protégé par mot de passe, toutes les informations ne sont pas affichées.</translation>
    </message>
    <message>
        <source>Password Protected</source>
        <translation>Protégé par mot de passe</translation>
    </message>
    <message>
        <source>Factory Defaults</source>
        <translation>Réglages d’usine</translation>
    </message>
    <message>
        <source>The device runs its bootloader, so not all information is shown.</source>
        <translation>L’appareil fonctionne sous son chargeur d’amorçage ; toutes les informations ne sont pas affichées.</translation>
    </message>
    <message>
        <source>Port %1 has no IPv4 address of its own: the wizard gave it the temporary address %2 for this device, and removes it when it is done.</source>
        <translation>Le port %1 n’a pas d’adresse IPv4 propre : l’assistant lui a donné l’adresse temporaire %2 pour cet appareil et la retire quand il a terminé.</translation>
    </message>
</context>
<context>
    <name>CPageDiscover</name>
    <message>
        <source>Nerovia Detection</source>
        <translation>Détection du Nerovia</translation>
    </message>
    <message>
        <source>The Wizard is searching for your Nerovia on the network.</source>
        <translation>L’assistant recherche votre Nerovia sur le réseau.</translation>
    </message>
    <message>
        <source>This detection process may take several seconds.</source>
        <translation>Cette détection peut prendre plusieurs secondes.</translation>
    </message>
    <message>
        <source>Searching for device(s)...</source>
        <translation>Recherche du ou des appareils...</translation>
    </message>
    <message>
        <source>Remark: Waiting for TCP/IP initialization</source>
        <translation>Remarque : attente de l’initialisation TCP/IP</translation>
    </message>
</context>
<context>
    <name>CPageDiscoverImpl</name>
    <message>
        <source>Remark: Waiting for TCP/IP initialization</source>
        <translation>Remarque : attente de l’initialisation TCP/IP</translation>
    </message>
    <message>
        <source>Port %1 has no IPv4 address: the wizard gave it the temporary address %2 while it works with the device there.</source>
        <translation>Le port %1 n’a pas d’adresse IPv4 : l’assistant lui a donné l’adresse temporaire %2 tant qu’il travaille avec l’appareil qui s’y trouve.</translation>
    </message>
    <message>
        <source>Port %1 has no IPv4 address, and no device is found on it: %2</source>
        <translation>Le port %1 n’a pas d’adresse IPv4 et aucun appareil n’y est trouvé : %2</translation>
    </message>
</context>
<context>
    <name>CPageFailed</name>
    <message>
        <source>Software Upgrade</source>
        <translation>Mise à niveau du logiciel</translation>
    </message>
    <message>
        <source>&lt;dummy&gt;</source>
        <translation>&lt;dummy&gt;</translation>
    </message>
    <message>
        <source>To retry, go back or restart the Wizard.</source>
        <translation>Pour réessayer, revenez en arrière ou redémarrez l’assistant.</translation>
    </message>
    <message>
        <source>The Wizard was unable to upgrade your Nerovia device.
Following error occurred:</source>
        <translation>L’assistant n’a pas pu mettre à niveau votre appareil Nerovia.
L’erreur suivante s’est produite :</translation>
    </message>
</context>
<context>
    <name>CPageFailedImpl</name>
    <message>
        <source>Warnings and errors are written to the log %1.</source>
        <translation>Les avertissements et les erreurs sont écrits dans le journal %1.</translation>
    </message>
    <message>
        <source>The full diagnostic log is %1.</source>
        <translation>Le journal de diagnostic complet est %1.</translation>
    </message>
    <message>
        <source>The new system software is installed on your Nerovia device, but your configuration has not been restored yet.</source>
        <translation>Le nouveau logiciel système est installé sur votre appareil Nerovia, mais votre configuration n’a pas encore été restaurée.</translation>
    </message>
    <message>
        <source>A copy of your configuration is kept in %1.</source>
        <translation>Une copie de votre configuration est conservée dans %1.</translation>
    </message>
    <message>
        <source>The Wizard upgraded your Nerovia device but could not restore its configuration.
Following error occurred:</source>
        <translation>L’assistant a mis à niveau votre appareil Nerovia mais n’a pas pu restaurer sa configuration.
L’erreur suivante s’est produite :</translation>
    </message>
    <message>
        <source>The Wizard could not upgrade every Nerovia device.
The result of each device:</source>
        <translation>L’assistant n’a pas pu mettre à jour tous les appareils Nerovia.
Le résultat de chaque appareil :</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>N° de série</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message numerus="yes">
        <source>%n of %1 devices were upgraded.</source>
        <translation>
            <numerusform>%n appareil sur %1 a été mis à jour.</numerusform>
            <numerusform>%n appareils sur %1 ont été mis à jour.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CPageLicense</name>
    <message>
        <source>Software License Agreement for Nerovia</source>
        <translation>Contrat de licence du logiciel Nerovia</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Oui</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Non</translation>
    </message>
    <message>
        <source>Press the Page Down key to see the rest of the agreement.</source>
        <translation>Appuyez sur la touche Page suivante pour lire la suite du contrat.</translation>
    </message>
    <message>
        <source>Do you accept all terms of the preceding License Agreement? If you choose No, the setup will close. To run the Nerovia Upgrade Wizard, you must accept this agreement.</source>
        <translation>Acceptez-vous toutes les conditions du contrat de licence ci-dessus ? Si vous choisissez Non, le programme se fermera. Pour utiliser l’assistant de mise à niveau Nerovia, vous devez accepter ce contrat.</translation>
    </message>
</context>
<context>
    <name>CPageNotFound</name>
    <message>
        <source>Detected device(s)</source>
        <translation>Appareils détectés</translation>
    </message>
    <message>
        <source>The Wizard detected the following Nerovia device(s).</source>
        <translation>L’assistant a détecté les appareils Nerovia suivants.</translation>
    </message>
    <message>
        <source>The Wizard did not find any Nerovia device on your network.</source>
        <translation>L’assistant n’a trouvé aucun appareil Nerovia sur votre réseau.</translation>
    </message>
    <message>
        <source>Please check the following:</source>
        <translation>Veuillez vérifier les points suivants :</translation>
    </message>
    <message>
        <source>That your device is correctly connected via the Ethernet cable.</source>
        <translation>Que votre appareil est correctement relié par le câble Ethernet.</translation>
    </message>
    <message>
        <source>That your computer is directly connected to the device, i.e. check that no router or firewall is placed between your computer and the Nerovia. If any personal firewall software is running on your computer, please deactivate it during this upgrade.</source>
        <translation>Que votre ordinateur est directement relié à l’appareil, c’est-à-dire qu’aucun routeur ni pare-feu ne se trouve entre votre ordinateur et le Nerovia. Si un pare-feu personnel fonctionne sur votre ordinateur, désactivez-le pendant cette mise à niveau.</translation>
    </message>
    <message>
        <source>That the device is powered on and fully initialized. That your DSL line is connected correctly.</source>
        <translation>Que l’appareil est sous tension et complètement initialisé. Que votre ligne DSL est correctement branchée.</translation>
    </message>
    <message>
        <source>That you have the Internet Protocol (TCP/IP) installed on your computer and that it is configured with a valid IP address.</source>
        <translation>Que le protocole Internet (TCP/IP) est installé sur votre ordinateur et configuré avec une adresse IP valide.</translation>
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
        <translation>Pour réessayer, revenez en arrière.</translation>
    </message>
</context>
<context>
    <name>CPageOverview</name>
    <message>
        <source>Start Upgrade</source>
        <translation>Démarrer la mise à niveau</translation>
    </message>
    <message>
        <source>Review settings before upgrading the software of your Nerovia.</source>
        <translation>Vérifiez les paramètres avant de mettre à niveau le logiciel de votre Nerovia.</translation>
    </message>
    <message>
        <source>Settings:</source>
        <translation>Paramètres :</translation>
    </message>
    <message>
        <source>Yes, I am sure.</source>
        <translation>Oui, j’en suis sûr.</translation>
    </message>
</context>
<context>
    <name>CPageOverviewImpl</name>
    <message>
        <source>The Wizard has enough information to upgrade the firmware of your Nerovia. </source>
        <translation>L’assistant dispose de suffisamment d’informations pour mettre à niveau le micrologiciel de votre Nerovia. </translation>
    </message>
    <message>
        <source>If you want to review or change settings, go back. If you are satisfied with the settings, select &quot;Yes, I am sure&quot; and continue to start the upgrade.</source>
        <translation>Pour vérifier ou modifier des paramètres, revenez en arrière. Si les paramètres vous conviennent, cochez « Oui, j’en suis sûr. » et continuez pour démarrer la mise à niveau.</translation>
    </message>
    <message>
        <source>If you want to review or change settings, go back. If you are satisfied with the settings, continue to start the upgrade.</source>
        <translation>Pour vérifier ou modifier des paramètres, revenez en arrière. Si les paramètres vous conviennent, continuez pour démarrer la mise à niveau.</translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation>Nom de l’appareil :</translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation>Numéro de série :</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version :</translation>
    </message>
    <message>
        <source> - Configuration: </source>
        <translation> – Configuration : </translation>
    </message>
    <message>
        <source>Your device does not support upgrade over USB. Please reconnect it via the Ethernet connection and retry.</source>
        <translation>Votre appareil ne prend pas en charge la mise à niveau par USB. Veuillez le rebrancher par Ethernet et réessayer.</translation>
    </message>
    <message>
        <source>The Wizard detected a problem!</source>
        <translation>L’assistant a détecté un problème !</translation>
    </message>
    <message>
        <source>Your device&apos;s firmware is up to date, no upgrade is required.</source>
        <translation>Le micrologiciel de votre appareil est à jour, aucune mise à niveau n’est nécessaire.</translation>
    </message>
    <message>
        <source>Upgrade to:</source>
        <translation>Mettre à niveau vers :</translation>
    </message>
    <message>
        <source>  - Configuration: </source>
        <translation>  – Configuration : </translation>
    </message>
    <message>
        <source>The current configuration might not be compatible&lt;br&gt; with your new firmware, continue at your own risk!</source>
        <translation>La configuration actuelle risque de ne pas être compatible&lt;br&gt; avec votre nouveau micrologiciel, continuez à vos risques et périls !</translation>
    </message>
    <message>
        <source>The current configuration will be preserved.</source>
        <translation>La configuration actuelle sera conservée.</translation>
    </message>
    <message>
        <source>Any previous configuration will be lost.</source>
        <translation>Toute configuration précédente sera perdue.</translation>
    </message>
    <message>
        <source>Devices:</source>
        <translation>Appareils :</translation>
    </message>
    <message>
        <source>%1, upgraded at the same time</source>
        <translation>%1, mis à jour en même temps</translation>
    </message>
</context>
<context>
    <name>CPageSelectDevice</name>
    <message>
        <source>Detected devices</source>
        <translation>Appareils détectés</translation>
    </message>
    <message>
        <source>The Wizard detected the following Nerovia devices.</source>
        <translation>L’assistant a détecté les appareils Nerovia suivants.</translation>
    </message>
    <message>
        <source>Select a Nerovia device and continue.</source>
        <translation>Sélectionnez un appareil Nerovia et continuez.</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>Current:</source>
        <translation>Actuelle :</translation>
    </message>
    <message>
        <source>&lt;dummy&gt;</source>
        <translation>&lt;dummy&gt;</translation>
    </message>
    <message>
        <source>Last Configured:</source>
        <translation>Dernière configuration :</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>N° de série</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>Adresse IP</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Carte</translation>
    </message>
    <message>
        <source>Device &amp;Details</source>
        <translation>&amp;Détails de l’appareil</translation>
    </message>
</context>
<context>
    <name>CPageSelectDeviceImpl</name>
    <message>
        <source>n/a</source>
        <translation>n.d.</translation>
    </message>
    <message>
        <source>Password Protected</source>
        <translation>Protégé par mot de passe</translation>
    </message>
    <message>
        <source>Password Protected.</source>
        <translation>Protégé par mot de passe.</translation>
    </message>
    <message>
        <source>Factory Defaults</source>
        <translation>Réglages d’usine</translation>
    </message>
    <message>
        <source>The device runs its bootloader.</source>
        <translation>L’appareil fonctionne sous son chargeur d’amorçage.</translation>
    </message>
</context>
<context>
    <name>CPageSelectImage</name>
    <message>
        <source>Software Image</source>
        <translation>Image logicielle</translation>
    </message>
    <message>
        <source>Specify which system software you want to transfer to the Nerovia.</source>
        <translation>Indiquez le logiciel système à transférer vers le Nerovia.</translation>
    </message>
    <message>
        <source>Device:</source>
        <translation>Appareil :</translation>
    </message>
    <message>
        <source>Select the system software and continue.</source>
        <translation>Sélectionnez le logiciel système et continuez.</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Board</source>
        <translation>Carte</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Config</source>
        <translation>Config.</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Remark</source>
        <translation>Remarque</translation>
    </message>
    <message>
        <source>There are no system software files found for your device.
If you want to specify another file, click Have Disk.</source>
        <translation>Aucun fichier de logiciel système n’a été trouvé pour votre appareil.
Pour indiquer un autre fichier, cliquez sur Disque fourni.</translation>
    </message>
    <message>
        <source>Have &amp;Disk...</source>
        <translation>&amp;Disque fourni...</translation>
    </message>
</context>
<context>
    <name>CPageSelectImageImpl</name>
    <message>
        <source>File From Disk</source>
        <translation>Fichier sur disque</translation>
    </message>
    <message>
        <source>Browse for the appropriate system software file and click OK.</source>
        <translation>Sélectionnez le fichier de logiciel système approprié, puis cliquez sur OK.</translation>
    </message>
    <message>
        <source>Copy system software file from:</source>
        <translation>Copier le fichier du logiciel système depuis :</translation>
    </message>
    <message>
        <source>System software files (*.%1);;All files (*.*)</source>
        <translation>Fichiers de logiciel système (*.%1);;Tous les fichiers (*.*)</translation>
    </message>
    <message>
        <source>No system software file was found at &quot;%1&quot;.
If you want to specify another file, click Have Disk.</source>
        <translation>Aucun fichier de logiciel système n’a été trouvé à « %1 ».
Pour indiquer un autre fichier, cliquez sur Disque fourni.</translation>
    </message>
    <message>
        <source>A full path name length longer than 128 characters is not allowed.
Please select a valid file/path.</source>
        <translation>Un chemin complet de plus de 128 caractères n’est pas autorisé.
Veuillez sélectionner un fichier ou un chemin valide.</translation>
    </message>
</context>
<context>
    <name>CPageUpgrade</name>
    <message>
        <source>Software Upgrade</source>
        <translation>Mise à niveau du logiciel</translation>
    </message>
    <message>
        <source>Please wait while the Wizard completes the following actions.</source>
        <translation>Veuillez patienter pendant que l’assistant effectue les opérations suivantes.</translation>
    </message>
    <message>
        <source>Nerovia upgrade progress (this may take some minutes):</source>
        <translation>Progression de la mise à niveau du Nerovia (cela peut prendre quelques minutes) :</translation>
    </message>
    <message>
        <source>The device is being detected.</source>
        <translation>Détection de l’appareil.</translation>
    </message>
    <message>
        <source>A backup of your current configuration is being made.</source>
        <translation>Sauvegarde de votre configuration actuelle.</translation>
    </message>
    <message>
        <source>The device is starting upgrade mode.</source>
        <translation>L’appareil passe en mode de mise à niveau.</translation>
    </message>
    <message>
        <source>The new system software is being transferred.</source>
        <translation>Transfert du nouveau logiciel système.</translation>
    </message>
    <message>
        <source>The new system software is being installed on the device.</source>
        <translation>Installation du nouveau logiciel système sur l’appareil.</translation>
    </message>
    <message>
        <source>Task:</source>
        <translation>Tâche :</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Total :</translation>
    </message>
    <message>
        <source>Your current configuration is being restored.</source>
        <translation>Votre configuration actuelle est en cours de restauration.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Serial #</source>
        <translation>N° de série</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Étape</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
</context>
<context>
    <name>CPageUpgradeImpl</name>
    <message>
        <source>The operational mode is being initialized.</source>
        <translation>Initialisation du mode opérationnel.</translation>
    </message>
    <message>
        <source>The password has changed, please enter the new user name and password.</source>
        <translation>Le mot de passe a changé, veuillez saisir le nouveau nom d’utilisateur et le nouveau mot de passe.</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>pas commencé</translation>
    </message>
    <message>
        <source>in progress</source>
        <translation>en cours</translation>
    </message>
    <message>
        <source>done</source>
        <translation>terminé</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>échoué</translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation>En attente</translation>
    </message>
    <message>
        <source>Progress of %1</source>
        <translation>Progression de %1</translation>
    </message>
    <message>
        <source>Looking for the device</source>
        <translation>Recherche de l’appareil</translation>
    </message>
    <message>
        <source>Reading its information</source>
        <translation>Lecture de ses informations</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Detecting the device</source>
        <translation>Détection de l’appareil</translation>
    </message>
    <message>
        <source>Backing up the configuration</source>
        <translation>Sauvegarde de la configuration</translation>
    </message>
    <message>
        <source>Starting upgrade mode</source>
        <translation>Démarrage du mode de mise à jour</translation>
    </message>
    <message>
        <source>Transferring the software</source>
        <translation>Transfert du logiciel</translation>
    </message>
    <message>
        <source>Installing the software</source>
        <translation>Installation du logiciel</translation>
    </message>
    <message>
        <source>Restoring the configuration</source>
        <translation>Restauration de la configuration</translation>
    </message>
    <message>
        <source>Left as it is: the system software is not built for its board %1.</source>
        <translation>Laissé tel quel : le logiciel système n’est pas conçu pour sa carte %1.</translation>
    </message>
    <message>
        <source>Left as it is: it runs version %1 already.</source>
        <translation>Laissé tel quel : il exécute déjà la version %1.</translation>
    </message>
    <message>
        <source>Left as it is: the system software is older than its version %1.</source>
        <translation>Laissé tel quel : le logiciel système est plus ancien que sa version %1.</translation>
    </message>
    <message>
        <source>Left as it is: its bootloader cannot take an upgrade over USB; connect it by Ethernet.</source>
        <translation>Laissé tel quel : son chargeur d’amorçage ne peut pas être mis à jour par USB ; connectez-le par Ethernet.</translation>
    </message>
    <message>
        <source>Upgraded.</source>
        <translation>Mis à jour.</translation>
    </message>
    <message>
        <source>Upgraded to %1.</source>
        <translation>Mis à jour en %1.</translation>
    </message>
    <message>
        <source>The device did not answer.</source>
        <translation>L’appareil n’a pas répondu.</translation>
    </message>
    <message>
        <source>The device runs its bootloader.</source>
        <translation>L’appareil exécute son chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>The device refused the user name and password.</source>
        <translation>L’appareil a refusé le nom d’utilisateur et le mot de passe.</translation>
    </message>
    <message>
        <source>Its information could not be read: %1</source>
        <translation>Ses informations n’ont pas pu être lues : %1</translation>
    </message>
    <message>
        <source>The upgrade could not start.</source>
        <translation>La mise à jour n’a pas pu démarrer.</translation>
    </message>
    <message>
        <source>Bootloaders cannot be listened for: %1</source>
        <translation>Impossible d’écouter les chargeurs d’amorçage : %1</translation>
    </message>
    <message>
        <source>Cancelled.</source>
        <translation>Annulé.</translation>
    </message>
    <message>
        <source>Upgraded to %1, but its configuration could not be restored: the device is password protected.</source>
        <translation>Mis à jour en %1, mais sa configuration n’a pas pu être restaurée : l’appareil est protégé par un mot de passe.</translation>
    </message>
    <message>
        <source>The new system software is installed, but the configuration has not been restored: %1</source>
        <translation>Le nouveau logiciel système est installé, mais la configuration n’a pas été restaurée : %1</translation>
    </message>
    <message>
        <source>A copy of its configuration is kept in %1.</source>
        <translation>Une copie de sa configuration est conservée dans %1.</translation>
    </message>
    <message>
        <source>Left as it is: its bootloader cannot be answered on its network interface: %1</source>
        <translation>Laissé tel quel : impossible de répondre à son chargeur d’amorçage sur son interface réseau : %1</translation>
    </message>
</context>
<context>
    <name>CPageWelcome</name>
    <message>
        <source>Welcome to the Nerovia Upgrade Wizard</source>
        <translation>Bienvenue dans l’assistant de mise à niveau Nerovia</translation>
    </message>
    <message>
        <source>This wizard will guide you through the software upgrade of the Nerovia.</source>
        <translation>Cet assistant vous guide pas à pas dans la mise à niveau du logiciel du Nerovia.</translation>
    </message>
    <message>
        <source>To continue, click Next.</source>
        <translation>Pour continuer, cliquez sur Suivant.</translation>
    </message>
</context>
<context>
    <name>CPageWelcomeImpl</name>
    <message>
        <source>Prerelease: R</source>
        <translation>Préversion : R</translation>
    </message>
</context>
<context>
    <name>CPasswordSource</name>
    <message>
        <source>the password file %1 is readable by other users (chmod 600 it)</source>
        <translation>le fichier de mot de passe %1 est lisible par d’autres utilisateurs (faites chmod 600)</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>impossible de lire %1 : %2</translation>
    </message>
    <message>
        <source>the password is too long</source>
        <translation>le mot de passe est trop long</translation>
    </message>
    <message>
        <source>nothing arrived within %1 s</source>
        <translation>rien n’est arrivé en %1 s</translation>
    </message>
</context>
<context>
    <name>CPortAccess</name>
    <message>
        <source>this program holds the privileges itself (it runs as root)</source>
        <translation>ce programme détient lui-même les privilèges (il s’exécute en tant que root)</translation>
    </message>
    <message>
        <source>through the socket helper, as a member of the group %1</source>
        <translation>par le programme d’aide aux sockets, en tant que membre du groupe %1</translation>
    </message>
    <message>
        <source>through the socket helper, which the desktop&apos;s authorization (polkit) lets this session start</source>
        <translation>par le programme d’aide aux sockets, que l’autorisation du bureau (polkit) permet à cette session de démarrer</translation>
    </message>
    <message>
        <source>temporary addresses for ports without one: %1</source>
        <translation>adresses temporaires pour les ports qui n’en ont pas : %1</translation>
    </message>
</context>
<context>
    <name>CPutCommand</name>
    <message>
        <source>Upload a file to a device.</source>
        <translation>Envoyer un fichier vers un appareil.</translation>
    </message>
    <message>
        <source>FILE &quot;-&quot; reads standard input. The device stores it under NAME (default: the file&apos;s own name). --base64 moves the bytes unchanged, which binary files need (devices of protocol version 1.2 and later).</source>
        <translation>FILE « - » lit l’entrée standard. L’appareil l’enregistre sous NAME (par défaut : le nom du fichier). --base64 transfère les octets sans les modifier, ce dont les fichiers binaires ont besoin (appareils de version de protocole 1.2 et suivantes).</translation>
    </message>
    <message>
        <source>Name of the file on the device.</source>
        <translation>Nom du fichier sur l’appareil.</translation>
    </message>
    <message>
        <source>Transfer the file Base64-encoded (binary files).</source>
        <translation>Transférer le fichier encodé en Base64 (fichiers binaires).</translation>
    </message>
    <message>
        <source>the FILE to upload is missing</source>
        <translation>le FILE à envoyer manque</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>--name is needed for standard input</source>
        <translation>--name est nécessaire pour l’entrée standard</translation>
    </message>
    <message>
        <source>the device file name must be printable ASCII</source>
        <translation>le nom du fichier sur l’appareil doit être en ASCII imprimable</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>impossible de lire %1 : %2</translation>
    </message>
    <message>
        <source>%1 holds binary data; upload it with --base64</source>
        <translation>%1 contient des données binaires ; envoyez-le avec --base64</translation>
    </message>
    <message>
        <source>%1 speaks protocol version %2.%3; --base64 needs 1.2</source>
        <translation>%1 utilise la version de protocole %2.%3 ; --base64 exige la 1.2</translation>
    </message>
    <message>
        <source>uploading %1 as %2 ...</source>
        <translation>envoi de %1 sous le nom %2 ...</translation>
    </message>
    <message>
        <source>%1 bytes uploaded as %2</source>
        <translation>%1 octets envoyés sous le nom %2</translation>
    </message>
</context>
<context>
    <name>CRecoverCommand</name>
    <message>
        <source>Bring a device that is stuck in its bootloader back to life.</source>
        <translation>Ramener à la vie un appareil bloqué dans son chargeur d’amorçage.</translation>
    </message>
    <message>
        <source>Wait at most SECONDS for the device&apos;s bootloader to be heard (default %1).</source>
        <translation>Attendre au plus SECONDS secondes que le chargeur d’amorçage de l’appareil se manifeste (par défaut %1).</translation>
    </message>
    <message>
        <source>Wait at most SECONDS for the device to come back after the transfer (default: from the image size).</source>
        <translation>Attendre au plus SECONDS secondes le retour de l’appareil après le transfert (par défaut : selon la taille de l’image).</translation>
    </message>
    <message>
        <source>Serve the image even when it is not meant for the device&apos;s board.</source>
        <translation>Servir l’image même si elle n’est pas destinée à la carte de l’appareil.</translation>
    </message>
    <message>
        <source>User name for reading the new build afterwards.</source>
        <translation>Nom d’utilisateur pour lire ensuite le nouveau build.</translation>
    </message>
    <message>
        <source>Password for reading the new build afterwards, from FILE (or NEROVIA_PASSWORD).</source>
        <translation>Mot de passe pour lire ensuite le nouveau build, depuis FILE (ou NEROVIA_PASSWORD).</translation>
    </message>
    <message>
        <source>recover needs ID and IMAGE</source>
        <translation>recover exige ID et IMAGE</translation>
    </message>
    <message>
        <source>--timeout wants a number of seconds from 1 to 3600</source>
        <translation>--timeout attend un nombre de secondes de 1 à 3600</translation>
    </message>
    <message>
        <source>--wait wants a number of seconds from 1 to 3600</source>
        <translation>--wait attend un nombre de secondes de 1 à 3600</translation>
    </message>
    <message>
        <source>cannot use %1: %2</source>
        <translation>impossible d’utiliser %1 : %2</translation>
    </message>
    <message>
        <source>waiting for the bootloader of %1 ...</source>
        <translation>attente du chargeur d’amorçage de %1 ...</translation>
    </message>
    <message>
        <source>cannot listen for bootloaders: %1 (see nerovia-cli check)</source>
        <translation>impossible d’écouter les chargeurs d’amorçage : %1 (voir nerovia-cli check)</translation>
    </message>
    <message>
        <source>no bootloader of %1 heard within %2 s (is it connected and in its bootloader? see nerovia-cli list)</source>
        <translation>aucun chargeur d’amorçage de %1 entendu en %2 s (est-il branché et dans son chargeur d’amorçage ? voir nerovia-cli list)</translation>
    </message>
    <message>
        <source>found %1 (board %2, build %3) on %4</source>
        <translation>%1 trouvé (carte %2, build %3) sur %4</translation>
    </message>
    <message>
        <source>%1 is not compatible with %2: the image is for board %3, the device is a %4 (--force serves it anyway)</source>
        <translation>%1 n’est pas compatible avec %2 : l’image est destinée à la carte %3, l’appareil est un %4 (--force la sert quand même)</translation>
    </message>
    <message>
        <source>serving an image for board %1 to a %2</source>
        <translation>envoi d’une image pour la carte %1 à un %2</translation>
    </message>
    <message>
        <source>the download could not start</source>
        <translation>le téléchargement n’a pas pu démarrer</translation>
    </message>
    <message>
        <source>waiting for %1 to ask for an address ...</source>
        <translation>attente de la demande d’adresse de %1 ...</translation>
    </message>
    <message>
        <source>%1 gets the address %2</source>
        <translation>%1 reçoit l’adresse %2</translation>
    </message>
    <message>
        <source>transfer</source>
        <translation>transfert</translation>
    </message>
    <message>
        <source>image transferred; waiting up to %1 s for %2 to start it ...</source>
        <translation>image transférée ; attente jusqu’à %1 s du démarrage par %2 ...</translation>
    </message>
    <message>
        <source>%1 is back in operational mode (its build cannot be read without its password)</source>
        <translation>%1 est de nouveau en mode opérationnel (son build ne peut pas être lu sans son mot de passe)</translation>
    </message>
    <message>
        <source>%1 is back in operational mode with build %2</source>
        <translation>%1 est de nouveau en mode opérationnel avec le build %2</translation>
    </message>
    <message>
        <source>%1 runs build %2, not the image&apos;s %3</source>
        <translation>%1 exécute le build %2, et non le %3 de l’image</translation>
    </message>
    <message>
        <source>The device is attached by USB: VENDOR:PRODUCT,INTERFACE,IN,OUT names the USB device, its interface and its bulk endpoints (for example 1a2b:3c4d,0,0x81,0x02).</source>
        <translation>L’appareil est relié par USB : VENDOR:PRODUCT,INTERFACE,IN,OUT désigne le périphérique USB, son interface et ses points de terminaison bulk (par exemple 1a2b:3c4d,0,0x81,0x02).</translation>
    </message>
    <message>
        <source>The device&apos;s USB link is a frame socket at PATH (PATH0 to PATH9 are tried when PATH is none), as nerovia-devsim --usb-socket offers.</source>
        <translation>Le lien USB de l’appareil est un socket de trames à PATH (PATH0 à PATH9 sont essayés si PATH n’en est pas un), comme le propose nerovia-devsim --usb-socket.</translation>
    </message>
    <message>
        <source>--usb and --usb-socket exclude each other</source>
        <translation>--usb et --usb-socket s’excluent mutuellement</translation>
    </message>
    <message>
        <source>--usb wants VENDOR:PRODUCT,INTERFACE,IN,OUT, for example 1a2b:3c4d,0,0x81,0x02</source>
        <translation>--usb attend VENDOR:PRODUCT,INTERFACE,IN,OUT, par exemple 1a2b:3c4d,0,0x81,0x02</translation>
    </message>
    <message>
        <source>%1 runs its operational software, not its bootloader; recover serves devices in their bootloader (upgrade it with nerovia-cli upgrade %1 %2)</source>
        <translation>%1 exécute son logiciel opérationnel, pas son chargeur d’amorçage ; recover sert les appareils dans leur chargeur d’amorçage (mettez-le à niveau avec nerovia-cli upgrade %1 %2)</translation>
    </message>
    <message>
        <source>Finds the device in its bootloader, checks that IMAGE fits it, gives the device a free address (BOOTP) and serves it the image (TFTP), waits until it runs its operational software again and reports the build it runs. Needs the privilege to open ports 67 and 69 (see nerovia-cli check). Progress is a bar on a terminal, plain lines otherwise and JSON lines with --json. With --parallel N up to N devices are recovered at once; several devices end with a summary and the exit code 0 when all came back, 4 when some did not and 5 when none could start.</source>
        <translation>Trouve l’appareil dans son chargeur d’amorçage, vérifie qu’IMAGE lui convient, donne à l’appareil une adresse libre (BOOTP) et lui sert l’image (TFTP), attend qu’il exécute de nouveau son logiciel opérationnel et indique le build qu’il exécute. Nécessite le droit d’ouvrir les ports 67 et 69 (voir nerovia-cli check). La progression est une barre sur un terminal, des lignes simples sinon et des lignes JSON avec --json. Avec --parallel N, jusqu’à N appareils sont récupérés à la fois ; plusieurs appareils se terminent par un récapitulatif et le code de sortie 0 quand tous sont revenus, 4 quand certains ne le sont pas et 5 quand aucun n’a pu commencer.</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>bootloaders not heard</source>
        <translation>chargeurs d’amorçage non entendus</translation>
    </message>
    <message>
        <source>runs its software</source>
        <translation>exécute son logiciel</translation>
    </message>
    <message>
        <source>; bootloaders are not heard everywhere: %1 (see nerovia-cli check)</source>
        <translation>; les chargeurs d’amorçage ne sont pas entendus partout : %1 (voir nerovia-cli check)</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>introuvable</translation>
    </message>
    <message>
        <source>bootloader cannot be answered</source>
        <translation>impossible de répondre au chargeur d’amorçage</translation>
    </message>
    <message>
        <source>image for another board</source>
        <translation>image pour une autre carte</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>non commencé</translation>
    </message>
    <message>
        <source>back in its bootloader</source>
        <translation>de retour dans son chargeur d’amorçage</translation>
    </message>
    <message>
        <source>failed in step &quot;%1&quot;</source>
        <translation>échec à l’étape « %1 »</translation>
    </message>
    <message>
        <source>recovered</source>
        <translation>récupéré</translation>
    </message>
    <message>
        <source>runs build %1</source>
        <translation>exécute le build %1</translation>
    </message>
</context>
<context>
    <name>CSocketHelper</name>
    <message>
        <source>only members of the group %1 may open ports 67 and 69 and send ICMP probes; join it with: sudo usermod -aG %1 %2 (then log in again)</source>
        <translation>seuls les membres du groupe %1 peuvent ouvrir les ports 67 et 69 et envoyer des sondes ICMP ; rejoignez-le avec : sudo usermod -aG %1 %2 (puis reconnectez-vous)</translation>
    </message>
    <message>
        <source>the socket helper %1 lacks its capabilities; %2</source>
        <translation>le programme d’aide aux sockets %1 n’a pas ses capacités ; %2</translation>
    </message>
    <message>
        <source>the socket helper could not open the socket: %1</source>
        <translation>le programme d’aide aux sockets n’a pas pu ouvrir le socket : %1</translation>
    </message>
    <message>
        <source>the socket helper refused the request: %1</source>
        <translation>le programme d’aide aux sockets a refusé la requête : %1</translation>
    </message>
    <message>
        <source>the socket helper %1 did not answer (%2)</source>
        <translation>le programme d’aide aux sockets %1 n’a pas répondu (%2)</translation>
    </message>
    <message>
        <source>the socket helper %1 is missing; install the program (sudo cmake --install build sets the helper up) and join the group %2: sudo usermod -aG %2 %3 (then log in again); or run it as root</source>
        <translation>le programme d’aide aux sockets %1 manque ; installez le programme (sudo cmake --install build installe le programme d’aide) et rejoignez le groupe %2 : sudo usermod -aG %2 %3 (puis reconnectez-vous) ; ou lancez-le en tant que root</translation>
    </message>
    <message>
        <source>as root: scripts/setup-privileges.sh PREFIX (or: chown root:%1 %2; chmod 0750 %2; setcap cap_net_bind_service,cap_net_admin,cap_net_raw+ep %2)</source>
        <translation>en tant que root : scripts/setup-privileges.sh PRÉFIXE (ou : chown root:%1 %2 ; chmod 0750 %2 ; setcap cap_net_bind_service,cap_net_admin,cap_net_raw+ep %2)</translation>
    </message>
    <message>
        <source>; at the computer itself, a desktop session may start the socket helper without the group (polkit)</source>
        <translation>; à l’ordinateur même, une session de bureau peut démarrer le programme d’aide aux sockets sans le groupe (polkit)</translation>
    </message>
</context>
<context>
    <name>CStartup</name>
    <message>
        <source>Failed to load/parse configuration: <byte value="xd"/>
Problem: %1, line: %2<byte value="xd"/>
<byte value="xd"/>
The configuration file is ignored!</source>
        <translation>Impossible de charger ou d’analyser la configuration : <byte value="xd"/>
Problème : %1, ligne : %2<byte value="xd"/>
<byte value="xd"/>
Le fichier de configuration est ignoré !</translation>
    </message>
    <message>
        <source>Nerovia Upgrade Wizard</source>
        <translation>Assistant de mise à niveau Nerovia</translation>
    </message>
</context>
<context>
    <name>CStartupProgress</name>
    <message>
        <source>flashing</source>
        <translation>écriture en flash</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>démarrage</translation>
    </message>
</context>
<context>
    <name>CUdpPortUsers</name>
    <message>
        <source>a program of user %1</source>
        <translation>un programme de l’utilisateur %1</translation>
    </message>
</context>
<context>
    <name>CUpgradeCommand</name>
    <message>
        <source>Reads the configuration files that an upgrade saves and writes them, with a manifest, into a new folder DIR/ID/TIME/ (DIR defaults to %1). Prints the folder.</source>
        <translation>Lit les fichiers de configuration qu’une mise à niveau sauvegarde et les écrit, avec un manifeste, dans un nouveau dossier DIR/ID/TIME/ (DIR vaut %1 par défaut). Affiche le dossier.</translation>
    </message>
    <message>
        <source>Uploads the files of the backup folder DIR (default: the newest backup of ID below %1 that an upgrade left unrestored), loads the configuration and marks the backup restored.</source>
        <translation>Envoie les fichiers du dossier de sauvegarde DIR (par défaut : la sauvegarde la plus récente de ID sous %1 qu’une mise à niveau n’a pas restaurée), charge la configuration et marque la sauvegarde comme restaurée.</translation>
    </message>
    <message>
        <source>Does what the wizard does, device after device: finds each device, saves its configuration files below %1, sends it into its bootloader, serves IMAGE, waits for the new software and puts the configuration and the languages back. A configuration that could not go back stays there for &quot;nerovia-cli restore&quot;. Needs ports 67 and 69 and ICMP probes, as recover does.</source>
        <translation>Fait ce que fait l’assistant, appareil après appareil : trouve chaque appareil, sauvegarde ses fichiers de configuration sous %1, le fait passer dans son chargeur d’amorçage, sert IMAGE, attend le nouveau logiciel et remet la configuration et les langues. Une configuration qui n’a pas pu être remise y reste pour « nerovia-cli restore ». Nécessite les ports 67 et 69 et les sondes ICMP, comme recover.</translation>
    </message>
    <message>
        <source>Read no configuration from the device and restore none.</source>
        <translation>Ne lire aucune configuration de l’appareil et n’en restaurer aucune.</translation>
    </message>
    <message>
        <source>User name for the devices (default: none).</source>
        <translation>Nom d’utilisateur pour les appareils (par défaut : aucun).</translation>
    </message>
    <message>
        <source>Read the device password from the first line of FILE (&quot;-&quot;: standard input). Otherwise NEROVIA_PASSWORD is used, or it is asked for on the terminal.</source>
        <translation>Lire le mot de passe de l’appareil sur la première ligne de FILE (« - » : entrée standard). Sinon NEROVIA_PASSWORD est utilisé, ou il est demandé dans le terminal.</translation>
    </message>
    <message>
        <source>Look for each device for at most SECONDS (default %1).</source>
        <translation>Chercher chaque appareil pendant au plus SECONDS secondes (par défaut %1).</translation>
    </message>
    <message>
        <source>the device identifier ID is missing</source>
        <translation>l’identifiant ID de l’appareil manque</translation>
    </message>
    <message>
        <source>unexpected argument &quot;%1&quot;</source>
        <translation>argument inattendu « %1 »</translation>
    </message>
    <message>
        <source>upgrade needs at least one ID and the IMAGE</source>
        <translation>upgrade exige au moins un ID et l’IMAGE</translation>
    </message>
    <message>
        <source>--timeout wants a number of seconds from 1 to 3600</source>
        <translation>--timeout attend un nombre de secondes de 1 à 3600</translation>
    </message>
    <message>
        <source>cannot use %1: %2</source>
        <translation>impossible d’utiliser %1 : %2</translation>
    </message>
    <message>
        <source>no unrestored backup of %1 below %2 (nerovia-cli backups %1 lists them; name one as DIR)</source>
        <translation>aucune sauvegarde non restaurée de %1 sous %2 (nerovia-cli backups %1 les liste ; indiquez-en une comme DIR)</translation>
    </message>
    <message>
        <source>cannot use the backup %1: %2</source>
        <translation>impossible d’utiliser la sauvegarde %1 : %2</translation>
    </message>
    <message>
        <source>the backup %1 belongs to %2, not to %3</source>
        <translation>la sauvegarde %1 appartient à %2, et non à %3</translation>
    </message>
    <message>
        <source>looking for %1 ...</source>
        <translation>recherche de %1 ...</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>device not found within %1 s (is it connected and running? see nerovia-cli list)</source>
        <translation>appareil introuvable en %1 s (est-il branché et en marche ? voir nerovia-cli list)</translation>
    </message>
    <message>
        <source>found %1 on %2</source>
        <translation>%1 trouvé sur %2</translation>
    </message>
    <message>
        <source>the device is in its bootloader; its configuration can be %1 once it runs its system software (nerovia-cli recover)</source>
        <translation>l’appareil est dans son chargeur d’amorçage ; sa configuration pourra être %1 dès qu’il exécutera son logiciel système (nerovia-cli recover)</translation>
    </message>
    <message>
        <source>saved</source>
        <translation>sauvegardée</translation>
    </message>
    <message>
        <source>restored</source>
        <translation>restaurée</translation>
    </message>
    <message>
        <source>the device refused the request</source>
        <translation>l’appareil a refusé la requête</translation>
    </message>
    <message>
        <source>%1 is not compatible: the image is for board %2, the device is a %3 (--force upgrades anyway)</source>
        <translation>%1 n’est pas compatible : l’image est destinée à la carte %2, l’appareil est un %3 (--force met à niveau quand même)</translation>
    </message>
    <message>
        <source>upgrading a %1 with an image for board %2</source>
        <translation>mise à niveau d’un %1 avec une image pour la carte %2</translation>
    </message>
    <message>
        <source>the upgrade could not start</source>
        <translation>la mise à niveau n’a pas pu démarrer</translation>
    </message>
    <message>
        <source>%1: configuration saved in %2 (%3)</source>
        <translation>%1 : configuration sauvegardée dans %2 (%3)</translation>
    </message>
    <message>
        <source>no files</source>
        <translation>aucun fichier</translation>
    </message>
    <message>
        <source>%1: configuration restored from %2</source>
        <translation>%1 : configuration restaurée depuis %2</translation>
    </message>
    <message>
        <source>%1 upgraded to %2, configuration restored (backup in %3)</source>
        <translation>%1 mis à niveau vers %2, configuration restaurée (sauvegarde dans %3)</translation>
    </message>
    <message>
        <source>%1 upgraded to %2</source>
        <translation>%1 mis à niveau vers %2</translation>
    </message>
    <message>
        <source>the new software %1 is installed, but the configuration is not back yet: %2</source>
        <translation>le nouveau logiciel %1 est installé, mais la configuration n’est pas encore remise : %2</translation>
    </message>
    <message>
        <source>step &quot;%1&quot; failed: %2</source>
        <translation>l’étape « %1 » a échoué : %2</translation>
    </message>
    <message>
        <source>; the configuration is kept in %1 (nerovia-cli restore %2)</source>
        <translation>; la configuration est conservée dans %1 (nerovia-cli restore %2)</translation>
    </message>
    <message>
        <source>Upgrade devices: backup to disk, new software, the configuration put back.</source>
        <translation>Mettre à jour des appareils : sauvegarde sur le disque, nouveau logiciel, configuration remise en place.</translation>
    </message>
    <message>
        <source>Save a device&apos;s configuration files on disk.</source>
        <translation>Sauvegarder sur le disque les fichiers de configuration d’un appareil.</translation>
    </message>
    <message>
        <source>Put a saved configuration back on a device.</source>
        <translation>Remettre une configuration sauvegardée sur un appareil.</translation>
    </message>
    <message>
        <source>Upgrade even when the image is not meant for the device&apos;s board, or is the version the device runs already or an older one.</source>
        <translation>Mettre à niveau même si l’image n’est pas destinée à la carte de l’appareil, ou s’il s’agit de la version que l’appareil exécute déjà ou d’une version antérieure.</translation>
    </message>
    <message>
        <source>%1 runs %2; %3 is %4 (--force upgrades anyway)</source>
        <translation>%1 exécute %2 ; %3 est %4 (--force met à niveau malgré tout)</translation>
    </message>
    <message>
        <source>an older version</source>
        <translation>une version antérieure</translation>
    </message>
    <message>
        <source>the same version</source>
        <translation>la même version</translation>
    </message>
    <message>
        <source>the device&apos;s bootloader %1 cannot take an upgrade over its USB link; connect it by Ethernet (--force upgrades anyway)</source>
        <translation>le chargeur d’amorçage %1 de l’appareil ne peut pas recevoir de mise à niveau par sa liaison USB ; connectez-le par Ethernet (--force met à niveau malgré tout)</translation>
    </message>
    <message>
        <source>With --parallel N up to N devices are upgraded at once, each with its own backup; one that fails ends alone. With --all every operational device that answers within the search time is upgraded whose board IMAGE fits (and that does not run its version or a newer one, unless --force). Several devices end with a summary: device, build before and after, result, backup folder; the exit code is then 0 when all succeeded, 4 when some failed and 5 when none could start.</source>
        <translation>Avec --parallel N, jusqu’à N appareils sont mis à niveau à la fois, chacun avec sa propre sauvegarde ; celui qui échoue s’arrête seul. Avec --all, chaque appareil en fonctionnement qui répond pendant la durée de recherche est mis à niveau si IMAGE convient à sa carte (et s’il n’exécute pas déjà cette version ou une plus récente, sauf avec --force). Plusieurs appareils se terminent par un récapitulatif : appareil, build avant et après, résultat, dossier de sauvegarde ; le code de sortie est alors 0 quand tous ont réussi, 4 quand certains ont échoué et 5 quand aucun n’a pu commencer.</translation>
    </message>
    <message>
        <source>upgrade --all needs the IMAGE and no ID</source>
        <translation>upgrade --all attend IMAGE et aucun ID</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>introuvable</translation>
    </message>
    <message>
        <source>runs its bootloader (nerovia-cli recover brings it back)</source>
        <translation>exécute son chargeur d’amorçage (nerovia-cli recover le ramène)</translation>
    </message>
    <message>
        <source>skipped: in its bootloader</source>
        <translation>ignoré : dans son chargeur d’amorçage</translation>
    </message>
    <message>
        <source>in its bootloader</source>
        <translation>dans son chargeur d’amorçage</translation>
    </message>
    <message>
        <source>refused the request</source>
        <translation>requête refusée</translation>
    </message>
    <message>
        <source>password refused</source>
        <translation>mot de passe refusé</translation>
    </message>
    <message>
        <source>information not read</source>
        <translation>informations non lues</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>non commencé</translation>
    </message>
    <message>
        <source>bootloader cannot be answered</source>
        <translation>impossible de répondre au chargeur d’amorçage</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>échec</translation>
    </message>
    <message>
        <source>image for another board</source>
        <translation>image pour une autre carte</translation>
    </message>
    <message>
        <source>image older than %1</source>
        <translation>image plus ancienne que %1</translation>
    </message>
    <message>
        <source>runs %1 already</source>
        <translation>exécute déjà %1</translation>
    </message>
    <message>
        <source>bootloader cannot take it over USB</source>
        <translation>le chargeur d’amorçage ne peut pas le recevoir par USB</translation>
    </message>
    <message>
        <source>skipped: %1</source>
        <translation>ignoré : %1</translation>
    </message>
    <message>
        <source>upgraded, configuration not back</source>
        <translation>mis à niveau, configuration non restaurée</translation>
    </message>
    <message>
        <source>failed in step &quot;%1&quot;</source>
        <translation>échec à l’étape « %1 »</translation>
    </message>
    <message>
        <source>upgraded</source>
        <translation>mis à niveau</translation>
    </message>
</context>
<context>
    <name>CUpgradeSession</name>
    <message>
        <source>The device runs its bootloader: its configuration can be restored once it runs its system software.</source>
        <translation>L’appareil fonctionne sous son chargeur d’amorçage : sa configuration pourra être restaurée dès qu’il exécutera son logiciel système.</translation>
    </message>
    <message>
        <source>The configuration cannot be saved: %1. The device was left as it is; an upgrade without a backup would lose it.</source>
        <translation>La configuration ne peut pas être sauvegardée : %1. L’appareil est resté tel quel ; une mise à niveau sans sauvegarde la perdrait.</translation>
    </message>
    <message>
        <source>The configuration backup could not be written to %1 (%2). The device was left as it is.</source>
        <translation>La sauvegarde de la configuration n’a pas pu être écrite dans %1 (%2). L’appareil est resté tel quel.</translation>
    </message>
    <message>
        <source>The device&apos;s bootloader asked for an address once and did not ask again.</source>
        <translation>Le chargeur d’amorçage de l’appareil a demandé une adresse une fois, puis ne l’a plus redemandée.</translation>
    </message>
    <message>
        <source>The device did not start its bootloader: no request for an address came from it.</source>
        <translation>L’appareil n’a pas démarré son chargeur d’amorçage : aucune demande d’adresse n’est venue de lui.</translation>
    </message>
    <message>
        <source>The transfer of the system software did not end in time.</source>
        <translation>Le transfert du logiciel système ne s’est pas terminé à temps.</translation>
    </message>
    <message>
        <source>The device did not come back with its new system software after the transfer.</source>
        <translation>L’appareil n’est pas revenu avec son nouveau logiciel système après le transfert.</translation>
    </message>
    <message>
        <source>The run was stopped: %1, and the device cannot be reached without it.</source>
        <translation>L’opération a été arrêtée : %1, et l’appareil est injoignable sans elle.</translation>
    </message>
    <message>
        <source>The device&apos;s port has no IPv4 address: %1.</source>
        <translation>Le port de l’appareil n’a pas d’adresse IPv4 : %1.</translation>
    </message>
</context>
</TS>
