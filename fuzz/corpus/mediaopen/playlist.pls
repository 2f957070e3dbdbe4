[playlist]
File1=http://127.0.0.1:9/stream
NumberOfEntries=1
