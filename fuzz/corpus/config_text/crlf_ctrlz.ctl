mainaddress 1:2/3.4
mode tbox
tboxes /tmp/t
defaultflavour hold
; comment
 junk