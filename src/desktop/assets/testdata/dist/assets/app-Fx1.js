document.getElementById("root").textContent = "Grüezi – the fixture bundle";
