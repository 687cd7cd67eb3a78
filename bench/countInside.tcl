source [file join [file dirname [info script]] quillnum.tcl]

set n @N@
set count 0
while {$n != 0} {
    incr count
    incr n -1
}
puts [qnum $count]
