# The merge waits on its own recursive call, one level per element, so the
# recursion limit is raised.
interp recursionlimit {} 1000000
source [file join [file dirname [info script]] quillnum.tcl]

proc randoms {n x} {
    set l {}
    for {set i 0} {$i < $n} {incr i} {
        set x [expr {$x * 16807 % 2147483647}]
        lappend l $x
    }
    return $l
}

proc merge {a b} {
    if {[llength $a] == 0} {
        return $b
    }
    if {[llength $b] == 0} {
        return $a
    }
    if {[lindex $b 0] < [lindex $a 0]} {
        return [linsert [merge $a [lrange $b 1 end]] 0 [lindex $b 0]]
    }
    return [linsert [merge [lrange $a 1 end] $b] 0 [lindex $a 0]]
}

proc sort {l} {
    set n [llength $l]
    if {$n < 2} {
        return $l
    }
    set half [expr {$n / 2}]
    return [merge [sort [lrange $l 0 $half-1]] [sort [lrange $l $half end]]]
}

set s [sort [randoms @N@ 1]]
set acc 0
foreach x $s {
    set acc [expr {($acc * 31 + $x) % 1000003}]
}
puts [qnum [lindex $s 0]]
puts [qnum [lindex $s end]]
puts [qnum $acc]
