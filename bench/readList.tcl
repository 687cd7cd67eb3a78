# Sums the numbers of the data lines on standard input, five a line.
source [file join [file dirname [info script]] quillnum.tcl]

set total 0
while {[gets stdin line] >= 0} {
    foreach field $line {
        set total [expr {$total + $field}]
    }
}
puts [qnum $total]
