for {set b 0} {$b < @N@} {incr b} {
    for {set i [expr {$b * 1000 + 1}]} {$i <= ($b + 1) * 1000} {incr i} {
        puts $i
    }
}
