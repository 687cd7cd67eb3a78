source [file join [file dirname [info script]] quillnum.tcl]

proc numbers {n x} {
    set l {}
    for {set i 0} {$i < $n} {incr i} {
        set x [expr {($x * 75 + 74) % 65537}]
        lappend l $x
    }
    return $l
}

proc bubble {a} {
    for {set m [expr {[llength $a] - 1}]} {$m > 0} {incr m -1} {
        for {set j 0} {$j < $m} {incr j} {
            set k [expr {$j + 1}]
            if {[lindex $a $j] > [lindex $a $k]} {
                set t [lindex $a $j]
                lset a $j [lindex $a $k]
                lset a $k $t
            }
        }
    }
    return $a
}

set acc 0
for {set k 1} {$k <= @LISTS@} {incr k} {
    set i 0
    foreach x [bubble [numbers @N@ $k]] {
        incr acc [expr {$x * $i}]
        incr i
    }
}
puts [qnum $acc]
