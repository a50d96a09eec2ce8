# The two commands: make run, make test. Everything else lives in tools/.
.PHONY: run test bench fuzz release

test:
	@bash tools/test.sh

# The program itself arrives with a later change.
run:
	@echo "make run: Lumora.exe is not part of this tree yet; it arrives with the program itself."
	@echo "Until then, 'make test' builds and tests the portable core natively and under Wine."

bench:
	bash tools/bench.sh

# A longer fuzz run: ten minutes for each target.
fuzz:
	FUZZ_SECONDS=600 bash tools/test.sh fuzz

# The installer and the portable zip, with their SHA-256 list, in build/release/.
release:
	@bash tools/release.sh
