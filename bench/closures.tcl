source [file join [file dirname [info script]] quillnum.tcl]

# A function value is a lambda for apply; the default value of k carries the
# number it was made with.
proc adder {k} {
    return [list [list x [list k $k]] {expr {$x + $k}}]
}

proc five {g x} {
    return [apply $g [apply $g [apply $g [apply $g [apply $g $x]]]]]
}

set acc 0
for {set i 0} {$i < @N@} {incr i} {
    for {set j 1} {$j <= 1000} {incr j} {
        incr acc [five [adder $j] 0]
    }
}
puts [qnum $acc]
