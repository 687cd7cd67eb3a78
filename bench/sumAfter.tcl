source [file join [file dirname [info script]] quillnum.tcl]

set n @N@
set i 1
set acc 0
while {$i <= $n} {
    incr acc $i
    incr i
}
puts [qnum $acc]
