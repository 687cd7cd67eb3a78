source [file join [file dirname [info script]] quillnum.tcl]

set x 0
@LINES@
puts [qnum $x]
