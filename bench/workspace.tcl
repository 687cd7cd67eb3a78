# The same steps as the quill script: bind N names, write them as a file of
# make lines, forget them, read the file back and sum the values.
source [file join [file dirname [info script]] quillnum.tcl]

set n @N@
set names [dict create pi 3.14159]
for {set i 1} {$i <= $n} {incr i} {
    dict set names v$i $i
}

set f [open ws w]
dict for {name value} $names {
    puts $f "make \"$name $value"
}
close $f
set names [dict create]

set f [open ws r]
while {[gets $f line] >= 0} {
    lassign [split $line " "] make name value
    dict set names [string range $name 1 end] $value
}
close $f

set total 0
for {set i 1} {$i <= $n} {incr i} {
    incr total [dict get $names v$i]
}
puts [qnum $total]
