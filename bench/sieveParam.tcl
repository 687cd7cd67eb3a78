# cross takes the list of flags as a parameter, marks every step-th from j on
# and returns it, as in the quill script.
source [file join [file dirname [info script]] quillnum.tcl]

proc cross {flags j step} {
    set n [llength $flags]
    for {set k $j} {$k < $n} {incr k $step} {
        lset flags $k 0
    }
    return $flags
}

proc sieve {flags} {
    set n [llength $flags]
    for {set i 2} {$i * $i < $n} {incr i} {
        if {[lindex $flags $i]} {
            set flags [cross $flags [expr {$i * $i}] $i]
        }
    }
    return $flags
}

set flags [lrepeat @N@ 1]
lset flags 0 0
lset flags 1 0
set count 0
foreach f [sieve $flags] {
    incr count $f
}
puts [qnum $count]
