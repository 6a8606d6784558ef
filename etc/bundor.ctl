; bundor.ctl - main configuration of Bundor
;
; An example for a Linux node that runs Debian's binkd as its mailer and a
; tosser such as crashmail, all as the user ftn. Install it as
; /etc/ftn/bundor.ctl beside /etc/ftn/compress.cfg. Bundor reads this file
; from the path given with -C, or from the program's own path with the
; extension "ctl".
;
; One keyword per line, in any letter case, followed by its value. Lines
; that begin with ";" are comments. There are no comments at the end of a
; line: everything after the keyword belongs to the value. Directories may
; be relative; they are made absolute against the current directory.
;
; Lines written as ";KEYWORD value" (no space after the ";") show optional
; settings; remove the ";" to use one. Lines marked (required) must stay.

; ---------------------------------------------------------------- addresses

; Our own address (required). Addresses on the lines below may leave out
; the parts that equal this one: "5020/2" means 2:5020/2, "7" 2:5020/7.
MAINADDRESS 2:5020/999

; Domains: name, zones (the first is the main zone, whose outbound has no
; zone suffix), "#" and the name of the outbound directory under BSOROOT,
; and NOMAINZONE when every zone should get a suffix. binkd must use the
; same directory: /etc/binkd/binkd.cfg of Debian says
;   domain fidonet /var/spool/ftn/outb 2
; which is BSOROOT /var/spool/ftn with "#outb" here.
DOMAIN fidonet 2,1,3,4,5,6 #outb
;DOMAIN othernet 99 #othernet NOMAINZONE

; The domain of addresses whose zone no DOMAIN line lists.
DEFAULTDOMAIN fidonet

; YES gives every address the default domain, whatever its zone.
;4DCOMPATIBLE NO

; ---------------------------------------------------------------- files

; The log file. A -L switch on the command line replaces it. Its directory
; must exist and be writable by the user Bundor runs as (Bundor creates the
; file, not the directory):
;   install -d -o ftn -g ftn /var/log/ftn
; Otherwise the events go to the console only, with one "!" line saying why.
LOGFILE /var/log/ftn/bundor.log

; The archiver definitions (required). A -S switch on the command line
; replaces it. ARCHIVER and DEFAULTARCHIVER lines must come after this one.
COMPRESSFILE /etc/ftn/compress.cfg

; ---------------------------------------------------------------- directories

; Received bundles: binkd's inbound for secure sessions (required).
INCOMINGDIR /var/spool/ftn/inb

; Where the packets of received bundles go for the tosser. Without this
; line they are extracted into INCOMINGDIR, beside the raw packets that
; links send unpacked; then the tosser reads INCOMINGDIR (see the README).
UNPACKDIR /var/spool/ftn/pkt-in

; Outgoing packets that the tosser leaves for packing (required):
; crashmail's PACKETDIR.
PKTDIR /var/spool/ftn/pkt-out

; ---------------------------------------------------------------- outbound

; The outbound layout that PACK writes: BSO, LBSO, LBOX, TBOX or TLBOX.
MODE BSO

; The parent of binkd's outbound directory, not the outbound itself: the
; "#outb" of DOMAIN lies inside it. Busy flags are kept here in every mode,
; so that binkd sees them.
BSOROOT /var/spool/ftn

; Roots of the other layouts, for mailers that use them.
;LBSOROOT /var/spool/ftn/lbso
;LONGBOXES /var/spool/ftn/longboxes
;TBOXES /var/spool/ftn/tboxes
;TLBOXES /var/spool/ftn/tlboxes

; Stored only; nothing reads it.
;PARANOIDALBOX /var/spool/ftn/paranoid

; ---------------------------------------------------------------- packing

; The archiver of addresses without an ARCHIVER line (a name defined in
; the compress file, letter case as written there).
DEFAULTARCHIVER ZIP

; Archivers of single addresses.
;ARCHIVER ARJ 2:5020/2 5020/3

; Flavour of addresses without a FLAVOUR line: IMMEDIATE, CRASH, DIRECT,
; NORMAL or HOLD. Without this line it is IMMEDIATE (flow files *.ilo: the
; mailer calls at once, whatever its call hours).
DEFAULTFLAVOUR NORMAL

; Flavours of single addresses.
;FLAVOUR CRASH 2:5020/1 5020/4

; Addresses whose packets are never packed (-NP on the command line
; ignores these lines).
;NOPACK 2:5020/100

; Bundle names: CRC (from both addresses), TIME (from the clock) or SQUISH
; (from the difference of the addresses).
NAMEFORMAT CRC

; With ADDMODE YES, a bundle grows until it reaches MAXARCHIVE kilobytes
; (0, or 16 and more), then the next one is started. The size is tested
; before a packet is added, so a bundle can pass the limit by one packet.
;ADDMODE NO
;MAXARCHIVE 512

; How bundles are listed in flow files: KILL (erased after sending) or
; TRUNCATE (truncated after sending).
BINKSENTBEHAVIOR KILL

; Take the next bundle name when today's bundle is locked by another
; program (otherwise the destination waits for the next run), and take a
; name made from the clock when all names of the day are used up.
;CREATEUNIQUEIFLOCKED NO
;CREATEUNIQUEIFEXHAUSTED NO

; Pack files with the extension "out" in PKTDIR like packets. With a
; number of kilobytes, an "out" packet of at least that size that could
; not be packed keeps the name "pkt" it was given for the archiver.
;TREATOUTASPKT NO

; YES packs even when binkd has set a busy flag. Leave it at NO.
;IGNOREBSY NO

; Send the archivers' output to /dev/null.
QUIET YES

; ---------------------------------------------------------------- unpacking

; Received files that are never unpacked (wildcards * and ?).
;NOUNPACK *.SU?
