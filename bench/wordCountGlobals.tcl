# One global variable per distinct word, named count_<word>.
source [file join [file dirname [info script]] quillnum.tcl]

proc text {n x} {
    set words {}
    for {set i 0} {$i < $n} {incr i} {
        set y [expr {$x * 16807 % 2147483647}]
        set x [expr {$y * 16807 % 2147483647}]
        lappend words w[expr {($y % @WORDS@) * ($x % @WORDS@) / @WORDS@}]
    }
    return $words
}

for {set k 0} {$k < @WORDS@} {incr k} {
    set count_w$k 0
}
set distinct {}
foreach w [text @N@ 1] {
    if {[set count_$w] == 0} {
        lappend distinct $w
    }
    incr count_$w
}
puts [qnum $count_w0]
puts [qnum $count_w1]
puts [qnum $count_w10]
puts [qnum $count_w100]
puts [qnum $count_w1000]
puts [qnum [set count_w[expr {@WORDS@ - 1}]]]
puts [qnum [llength $distinct]]
puts [lindex $distinct 0]
puts [lindex $distinct end]
