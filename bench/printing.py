for b in range(@N@):
    for i in range(b * 1000 + 1, (b + 1) * 1000 + 1):
        print(i)
