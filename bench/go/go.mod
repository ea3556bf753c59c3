module vitrinebench

go 1.19

require vitrine v0.0.0

replace vitrine => ../../bindings/go
